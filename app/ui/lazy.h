#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace velmora {

// A window or widget made when it is first needed, not before: the start
// shows only what the first screen needs. `made` runs once, right after
// the object is made (to watch it, or to give it the current settings).
template <typename T> class Lazy {
public:
    using Make = std::function<std::unique_ptr<T>()>;
    using Made = std::function<void(T&)>;

    Lazy() = default;
    Lazy(const Lazy&) = delete;
    Lazy& operator=(const Lazy&) = delete;

    void setMake(Make make, Made made = {})
    {
        m_make = std::move(make);
        m_made = std::move(made);
    }
    // The object, made now if it is not yet; nullptr without a way to make it.
    T* get()
    {
        if (!m_object && m_make) {
            m_object = m_make();
            if (m_object && m_made)
                m_made(*m_object);
        }
        return m_object.get();
    }
    // The object if it was made; nullptr otherwise, and nothing is made.
    T* ifMade() const { return m_object.get(); }
    T* operator->() { return get(); }
    T& operator*() { return *get(); }

private:
    Make m_make;
    Made m_made;
    std::unique_ptr<T> m_object;
};

// How code reaches an object that may be made on first use: either one
// that exists already, or a Lazy that makes it when asked.
template <typename T> class LazyRef {
public:
    LazyRef() = default;
    LazyRef(T* object) : m_object(object) {}  // NOLINT(google-explicit-constructor): a plain pointer is a LazyRef
    LazyRef(Lazy<T>& lazy) : m_lazy(&lazy) {} // NOLINT(google-explicit-constructor)

    T* get() const { return m_lazy ? m_lazy->get() : m_object; }
    T* ifMade() const { return m_lazy ? m_lazy->ifMade() : m_object; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return m_lazy || m_object; }

private:
    T* m_object = nullptr;
    Lazy<T>* m_lazy = nullptr;
};

} // namespace velmora
