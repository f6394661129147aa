#pragma once

#include "features/auth/model/user_model.h"

#include <QString>

#include <optional>
#include <variant>

namespace veltra {

// No equality on purpose: every emitted state reaches the listeners, even a repeated failure.
struct AuthInitial {};

struct AuthRememberedCredentialsLoaded {
    std::optional<QString> username;
    std::optional<QString> password;
};

struct AuthLoading {};

struct AuthAuthenticated {
    UserModel user;
};

struct AuthFailure {
    QString message;
};

using AuthState = std::variant<AuthInitial, AuthRememberedCredentialsLoaded, AuthLoading, AuthAuthenticated, AuthFailure>;

}  // namespace veltra
