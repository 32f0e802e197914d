#pragma once
/// A reference that turns null when its target dies: how views hold their delegates and data sources.

#include <memory>

namespace ui {

/// Base of anything a view may point at without owning it; its token expires with it.
class Referable {
public:
    Referable() = default;
    Referable(const Referable&) : token_(std::make_shared<char>(0)) {}
    Referable& operator=(const Referable&) { return *this; }
    virtual ~Referable() = default;

    std::weak_ptr<void> lifetimeToken() const { return token_; }

private:
    std::shared_ptr<char> token_ = std::make_shared<char>(0);
};

template <class T> class Weak {
public:
    Weak() = default;
    Weak(T* target) : target_(target), token_(target ? target->lifetimeToken() : std::weak_ptr<void>()) {}

    T* get() const { return token_.expired() ? nullptr : target_; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* target_ = nullptr;
    std::weak_ptr<void> token_;
};

} // namespace ui
