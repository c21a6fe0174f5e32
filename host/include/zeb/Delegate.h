// The host's callback type: three words, an invoke routine, a context pointer and a
// manager pointer. A call is invoke(context, arguments...).
//
// The manager is a table of two routines: the first copies a context (for copying the
// delegate), the second releases one (called on destruction). A delegate whose context
// needs no management (a plain function, an object that outlives the delegate) has a
// null manager; one made from a callable owns a heap copy of it through its manager.
//
// Arguments pass from hop to hop as copies, never moved: code compiled against this
// header (a plug-in) then needs only the copy operations of the argument types, which
// are what the host's libraries offer.
#pragma once

#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace zeb {

struct SDelegateManager {
    void* (*clone)(void* context);
    void (*destroy)(void* context);
};

template <class Signature>
class delegate;

template <class R, class... Args>
class delegate<R(Args...)> {
public:
    using Invoke = R (*)(void* context, Args... args);

    delegate() = default;
    delegate(Invoke invokeRoutine, void* contextPointer, const SDelegateManager* managerTable = nullptr)
        : invoke_(invokeRoutine), context_(contextPointer), manager_(managerTable)
    {
    }
    delegate(const delegate& other)
        : invoke_(other.invoke_),
          context_(other.manager_ ? other.manager_->clone(other.context_) : other.context_),
          manager_(other.manager_)
    {
    }
    delegate(delegate&& other) noexcept
        : invoke_(std::exchange(other.invoke_, nullptr)),
          context_(std::exchange(other.context_, nullptr)),
          manager_(std::exchange(other.manager_, nullptr))
    {
    }
    ~delegate() { reset(); }

    delegate& operator=(const delegate& other)
    {
        delegate(other).swap(*this);
        return *this;
    }
    delegate& operator=(delegate&& other) noexcept
    {
        delegate(std::move(other)).swap(*this);
        return *this;
    }

    // Releases the context through the manager (when there is one) and empties the
    // delegate.
    void reset()
    {
        if (manager_) manager_->destroy(context_);
        invoke_ = nullptr;
        context_ = nullptr;
        manager_ = nullptr;
    }
    void swap(delegate& other) noexcept
    {
        std::swap(invoke_, other.invoke_);
        std::swap(context_, other.context_);
        std::swap(manager_, other.manager_);
    }

    // Calling an empty delegate throws std::bad_function_call. Each argument is copied
    // once, into the invoke routine's parameter.
    template <class... Given>
    R operator()(Given&&... args) const
    {
        if (!invoke_) throw std::bad_function_call();
        return invoke_(context_, args...);
    }
    explicit operator bool() const { return invoke_ != nullptr; }

    Invoke invoke() const { return invoke_; }
    void* context() const { return context_; }
    const SDelegateManager* manager() const { return manager_; }

    // A delegate that calls a member function on an object the caller keeps alive for
    // the delegate's life (null manager).
    template <auto Method, class C>
    static delegate member(C* object)
    {
        return delegate([](void* context, Args... args) -> R { return (static_cast<C*>(context)->*Method)(args...); },
                        object);
    }

    // A delegate that owns a copy of `callable` through its manager.
    template <class F>
    static delegate fromCallable(F callable)
    {
        using Stored = std::decay_t<F>;
        static const SDelegateManager manager = {
            [](void* context) -> void* { return new Stored(*static_cast<Stored*>(context)); },
            [](void* context) { delete static_cast<Stored*>(context); },
        };
        return delegate([](void* context, Args... args) -> R { return (*static_cast<Stored*>(context))(args...); },
                        new Stored(std::move(callable)), &manager);
    }

private:
    Invoke invoke_ = nullptr;
    void* context_ = nullptr;
    const SDelegateManager* manager_ = nullptr;
};

}  // namespace zeb
