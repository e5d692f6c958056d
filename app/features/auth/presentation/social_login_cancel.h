#pragma once

// Whether a failure of a browser sign-in is the user cancelling it.

#include <exception>

bool isSocialLoginCancel(std::exception_ptr failure);
