#pragma once

#include <exception>

namespace vx {

// Whether `failure` is an E for which `test` holds; false for any other failure, or none.
template <typename E, typename Test>
bool failureIs(const std::exception_ptr& failure, Test&& test)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const E& caught) {
        return test(caught);
    } catch (...) {
        return false;
    }
}

} // namespace vx
