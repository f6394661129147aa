/*
 * Defines the inputs of AuthBloc as plain structs in one variant, so the type alone selects the
 * handler.
 */
#pragma once

#include <QString>

#include <variant>

namespace veltra {

struct AuthRememberedCredentialsRequested {};

struct AuthLoginSubmitted {
    QString username;
    QString password;
    bool rememberMe = false;
};

using AuthEvent = std::variant<AuthRememberedCredentialsRequested, AuthLoginSubmitted>;

}  // namespace veltra
