// The steps of a clean-up that must all be tried: each step runs whatever the ones before it
// did, and the first failure is kept to leave once the last step is over.
#pragma once

#include <exception>

namespace zeb::cam {

class FirstFailure {
public:
    template <class Step>
    void Run(Step&& step) noexcept
    {
        try {
            step();
        } catch (...) {
            if (!first_) first_ = std::current_exception();
        }
    }

    // Throws the first failure, if there was one.
    void Rethrow() const
    {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::exception_ptr first_;
};

}  // namespace zeb::cam
