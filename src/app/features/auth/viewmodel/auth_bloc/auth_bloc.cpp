#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

namespace veltra {

AuthBloc::AuthBloc(std::shared_ptr<AuthRepository> repository)
    : Bloc(AuthInitial{}), repository_(std::move(repository)) {
    on<AuthRememberedCredentialsRequested>(&AuthBloc::onRememberedCredentialsRequested);
    on<AuthLoginSubmitted>(&AuthBloc::onLoginSubmitted);
}

QCoro::Task<> AuthBloc::onRememberedCredentialsRequested(AuthRememberedCredentialsRequested) {
    // A read failure is not caught here: no state, the screen simply stays empty.
    auto reading = repository_->getRememberedCredentials();
    const auto remembered = co_await std::move(reading);
    if (remembered) emitState(AuthRememberedCredentialsLoaded{remembered->username, remembered->password});
    else emitState(AuthRememberedCredentialsLoaded{});
}

QCoro::Task<> AuthBloc::onLoginSubmitted(AuthLoginSubmitted event) {
    emitState(AuthLoading{});
    try {
        // Bound to a name first: g++ 12 destroys temporaries of a throwing co_await expression twice.
        auto checking = repository_->login(event.username, event.password, event.rememberMe);
        UserModel user = co_await std::move(checking);
        emitState(AuthAuthenticated{std::move(user)});
    } catch (const AuthException &e) {
        emitState(AuthFailure{e.message()});
    } catch (...) {
        emitState(AuthFailure{kGenericFailure});
    }
}

}  // namespace veltra
