#pragma once

// Kept only for api/API.cpp, which still reaches for the shared sign-in state; it goes when
// the token provider is installed from app/ instead.
#include "signin/state/AuthManager.h"
