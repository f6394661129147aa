/*
 * Declares a bloc that receives AuthEvent values and answers with AuthState values, leaving
 * credentials and login to a shared repository.
 */
#pragma once

#include "features/auth/model/auth_repository.h"
#include "features/auth/viewmodel/auth_bloc/auth_event.h"
#include "features/auth/viewmodel/auth_bloc/auth_state.h"
#include "platform/bloc.h"

#include <memory>

namespace veltra {

// The state machine behind the sign-in screen.
class AuthBloc : public platform::Bloc<AuthEvent, AuthState> {
public:
    static inline const QString kGenericFailure = QStringLiteral("Login failed. Please try again.");

    explicit AuthBloc(std::shared_ptr<AuthRepository> repository);

private:
    // Handlers take their event by value because a reference could dangle once the coroutine
    // suspends.
    QCoro::Task<> onRememberedCredentialsRequested(AuthRememberedCredentialsRequested event);
    QCoro::Task<> onLoginSubmitted(AuthLoginSubmitted event);

    std::shared_ptr<AuthRepository> repository_;
};

}  // namespace veltra
