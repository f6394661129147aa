/*
 * Turns sign-in events into states by running repository calls through platform::attemptStep and
 * inspecting the outcome. The constructor binds each event type to its handler.
 */
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

#include "core/logging.h"
#include "platform/bloc.h"

namespace veltra {

AuthBloc::AuthBloc(std::shared_ptr<AuthRepository> repository)
    : Bloc(AuthInitial{}), repository_(std::move(repository)) {
    on<AuthRememberedCredentialsRequested>(&AuthBloc::onRememberedCredentialsRequested);
    on<AuthLoginSubmitted>(&AuthBloc::onLoginSubmitted);
}

QCoro::Task<> AuthBloc::onRememberedCredentialsRequested(AuthRememberedCredentialsRequested) {
    // A read failure emits no state: the screen simply stays empty.
    auto reading = platform::attemptStep<void>([&] { return repository_->getRememberedCredentials(); }, log::auth(),
                                               QStringLiteral("Reading the remembered sign-in"), QString());
    const auto read = co_await std::move(reading);
    // Two levels of optional: an empty outer value means the read failed, while an empty inner one
    // means nothing is remembered and still emits a loaded state with both fields unset.
    if (!read.value) co_return;
    const std::optional<RememberedCredentials> &remembered = *read.value;
    if (remembered) emitState(AuthRememberedCredentialsLoaded{remembered->username, remembered->password});
    else emitState(AuthRememberedCredentialsLoaded{});
}

// AuthLoading comes before either outcome. The event is taken by value so that it stays in the
// coroutine frame for the lambda, which captures by reference.
QCoro::Task<> AuthBloc::onLoginSubmitted(AuthLoginSubmitted event) {
    emitState(AuthLoading{});
    auto checking = platform::attemptStep<AuthException>(
        [&] { return repository_->login(event.username, event.password, event.rememberMe); }, log::auth(),
        QStringLiteral("Sign-in"), kGenericFailure);
    auto user = co_await std::move(checking);
    if (!user.value) co_return emitState(AuthFailure{user.failure});
    emitState(AuthAuthenticated{std::move(*user.value)});
}

}  // namespace veltra
