// The host's shared ownership: object pointer, reference counter and deleter word.
//
// The deleter word decides what the last release does with the object: null deletes it
// through its (virtual) destructor, all ones leaves it alone, and any other value is a
// routine that is called with the object pointer as this TSharedPtr holds it.
#pragma once

#include <cstdint>
#include <utility>

namespace zeb {

class CReferenceCounter {
public:
    // A new counter holding one reference.
    static CReferenceCounter* Create();
    void AddRef();
    // Drops one reference; true when that was the last one, and then the counter has
    // freed itself.
    bool Release();
    long count() const;

private:
    CReferenceCounter() = default;
    ~CReferenceCounter() = default;
    long count_ = 1;  // accessed atomically
};

namespace detail {
template <class T>
using SharedDeleter = void (*)(T*);
constexpr std::uintptr_t kNoDelete = ~std::uintptr_t(0);
}  // namespace detail

template <class T>
class TSharedPtr {
public:
    using Deleter = detail::SharedDeleter<T>;
    // The deleter word that leaves the object alone on the last release.
    static Deleter NoDelete() { return reinterpret_cast<Deleter>(detail::kNoDelete); }

    TSharedPtr() = default;
    // Takes ownership of `object` with a new counter; the last release deletes it.
    explicit TSharedPtr(T* object) : object_(object), counter_(object ? CReferenceCounter::Create() : nullptr) {}
    // Takes one reference that `counter` already holds for `object`.
    TSharedPtr(T* object, CReferenceCounter* counter, Deleter deleter)
        : object_(object), counter_(counter), deleter_(reinterpret_cast<std::uintptr_t>(deleter))
    {
    }
    TSharedPtr(const TSharedPtr& other) : object_(other.object_), counter_(other.counter_), deleter_(other.deleter_)
    {
        if (counter_) counter_->AddRef();
    }
    TSharedPtr(TSharedPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)),
          counter_(std::exchange(other.counter_, nullptr)),
          deleter_(std::exchange(other.deleter_, 0))
    {
    }
    // From a pointer to a derived class. A deleter routine is called with the pointer
    // as converted, so a typed routine must take the base type.
    template <class U>
    TSharedPtr(const TSharedPtr<U>& other)
        : object_(other.get()), counter_(other.counter()), deleter_(other.deleterWord())
    {
        if (counter_) counter_->AddRef();
    }
    ~TSharedPtr() { reset(); }

    TSharedPtr& operator=(const TSharedPtr& other)
    {
        TSharedPtr(other).swap(*this);
        return *this;
    }
    TSharedPtr& operator=(TSharedPtr&& other) noexcept
    {
        TSharedPtr(std::move(other)).swap(*this);
        return *this;
    }

    void reset()
    {
        T* object = std::exchange(object_, nullptr);
        CReferenceCounter* counter = std::exchange(counter_, nullptr);
        std::uintptr_t deleter = std::exchange(deleter_, 0);
        if (counter && counter->Release()) {
            if (deleter == 0)
                delete object;
            else if (deleter != detail::kNoDelete)
                reinterpret_cast<Deleter>(deleter)(object);
        }
    }
    void swap(TSharedPtr& other) noexcept
    {
        std::swap(object_, other.object_);
        std::swap(counter_, other.counter_);
        std::swap(deleter_, other.deleter_);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    CReferenceCounter* counter() const { return counter_; }
    std::uintptr_t deleterWord() const { return deleter_; }

    // Shares ownership under another pointer type (dynamic cast); empty when the object
    // is not a U.
    template <class U>
    TSharedPtr<U> dynamicCast() const
    {
        U* cast = dynamic_cast<U*>(object_);
        if (!cast) return TSharedPtr<U>();
        if (counter_) counter_->AddRef();
        return TSharedPtr<U>(cast, counter_, reinterpret_cast<typename TSharedPtr<U>::Deleter>(deleter_));
    }

private:
    T* object_ = nullptr;
    CReferenceCounter* counter_ = nullptr;
    std::uintptr_t deleter_ = 0;
};

template <class T, class... Args>
TSharedPtr<T> MakeShared(Args&&... args)
{
    return TSharedPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace zeb
