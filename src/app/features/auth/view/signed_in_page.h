#pragma once

#include "features/auth/model/user_model.h"

#include <QWidget>

#include <functional>

namespace veltra {

// The page that follows a sign-in. The class list feature registers it, so sign-in never
// includes that feature.
struct SignedInPage {
    std::function<QWidget *(const UserModel &user)> create;
};

}  // namespace veltra
