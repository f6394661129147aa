#pragma once

#include "features/auth/model/user_model.h"

#include <QWidget>

#include <functional>

namespace veltra {

// The page that follows a sign-in. The class list feature registers it, so sign-in never
// includes that feature.
struct SignedInPage {
    // parent: the navigator that shows the page. Built inside it, the page is styled once; moved
    // into it afterwards, every widget of it would be styled again.
    std::function<QWidget *(const UserModel &user, QWidget *parent)> create;
};

}  // namespace veltra
