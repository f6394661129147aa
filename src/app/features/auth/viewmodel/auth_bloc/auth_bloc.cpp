#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

#include "core/logging.h"

namespace veltra {

AuthBloc::AuthBloc(std::shared_ptr<AuthRepository> repository)
    : Bloc(AuthInitial{}), repository_(std::move(repository)) {
    on<AuthRememberedCredentialsRequested>(&AuthBloc::onRememberedCredentialsRequested);
    on<AuthLoginSubmitted>(&AuthBloc::onLoginSubmitted);
}

QCoro::Task<> AuthBloc::onRememberedCredentialsRequested(AuthRememberedCredentialsRequested) {
    // A read failure emits no state: the screen simply stays empty.
    std::optional<RememberedCredentials> remembered;
    try {
        auto reading = repository_->getRememberedCredentials();
        remembered = co_await std::move(reading);
    } catch (...) {
        qCWarning(log::auth).noquote() << QStringLiteral("Reading the remembered sign-in failed: ") + log::currentError();
        co_return;
    }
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
        qCWarning(log::auth).noquote() << QStringLiteral("Sign-in failed: ") + log::currentError();
        emitState(AuthFailure{kGenericFailure});
    }
}

}  // namespace veltra
