#pragma once

// A small reference-counted interface layer: IUnknown with QueryInterface/AddRef/Release,
// interface ids as 16-byte GUIDs, HRESULT-style status codes and TComPtr, the smart pointer
// C++ code holds interfaces with. Objects start with a reference count of zero; the first
// TComPtr that takes them raises it to one and the last Release deletes them.

#include "QvClasses/Exceptions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace dav {

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t value)
{
    return static_cast<HRESULT>(value);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001u);
constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005u);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);
constexpr HRESULT STG_E_SEEKERROR = MakeHResult(0x80030019u);
constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001Eu);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070u);
constexpr HRESULT STG_E_REVERTED = MakeHResult(0x80030102u);
constexpr HRESULT STG_E_CANTSAVE = MakeHResult(0x80030103u);

constexpr bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}

constexpr bool Failed(HRESULT hr)
{
    return hr < 0;
}

// An operating-system error number carried in an HRESULT (facility 7, like the system's own).
constexpr HRESULT HResultFromErrno(int errorCode)
{
    return MakeHResult(0x80070000u | (static_cast<uint32_t>(errorCode) & 0xFFFFu));
}

// The text shown for a failing status.
std::string HResultMessage(HRESULT hr);

// A failing status raised as an exception.
class EOleSysError : public EStreamError
{
public:
    explicit EOleSysError(HRESULT errorCode);

    HRESULT ErrorCode() const noexcept { return m_errorCode; }

private:
    HRESULT m_errorCode;
};

// Raises EOleSysError when hr is a failure.
inline void OleCheck(HRESULT hr)
{
    if (Failed(hr)) {
        throw EOleSysError(hr);
    }
}

// A 16-byte interface id, compared bytewise.
struct TGUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    std::array<uint8_t, 8> Data4;

    friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

class IUnknown
{
public:
    static constexpr TGUID IID = {
            0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // S_OK with an added reference in *object, or E_NOINTERFACE with *object null.
    virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    IUnknown() = default;
    IUnknown(const IUnknown&) = default;
    IUnknown& operator=(const IUnknown&) = default;
    // Objects are freed by their last Release, never deleted through an interface.
    virtual ~IUnknown() = default;
};

// Implements IUnknown for a class with one interface (Interface derives from IUnknown and
// declares its IID). The reference count starts at zero.
template <class Interface>
class TInterfacedObject : public Interface
{
public:
    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == IUnknown::IID || iid == Interface::IID) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    uint32_t AddRef() override { return ++m_refCount; }

    uint32_t Release() override
    {
        const uint32_t count = --m_refCount;
        if (count == 0) {
            delete this;
        }
        return count;
    }

    uint32_t RefCount() const { return m_refCount; }

protected:
    TInterfacedObject() = default;
    ~TInterfacedObject() override = default;

private:
    std::atomic<uint32_t> m_refCount{0};
};

// Holds one reference to an interface.
template <class T>
class TComPtr
{
public:
    TComPtr() = default;

    TComPtr(std::nullptr_t) {}

    // Takes a new reference (AddRef) to object.
    TComPtr(T* object)
        : m_object(object)
    {
        if (m_object != nullptr) {
            m_object->AddRef();
        }
    }

    TComPtr(const TComPtr& other)
        : TComPtr(other.m_object)
    {}

    TComPtr(TComPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {}

    template <class U>

    requires std::is_convertible_v<U*, T*> TComPtr(const TComPtr<U>& other)
        : TComPtr(other.Get())
    {}

    ~TComPtr() { Reset(); }

    TComPtr& operator=(const TComPtr& other)
    {
        TComPtr copy(other);
        Swap(copy);
        return *this;
    }

    TComPtr& operator=(TComPtr&& other) noexcept
    {
        TComPtr moved(std::move(other));
        Swap(moved);
        return *this;
    }

    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr)) {
            object->Release();
        }
    }

    // Adopts a reference the caller already owns (no AddRef).
    static TComPtr Attach(T* object)
    {
        TComPtr result;
        result.m_object = object;
        return result;
    }

    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(m_object, nullptr); }

    void Swap(TComPtr& other) noexcept { std::swap(m_object, other.m_object); }

    T* Get() const { return m_object; }

    T* operator->() const { return m_object; }

    T& operator*() const { return *m_object; }

    explicit operator bool() const { return m_object != nullptr; }

    // The object's interface U, or null when it does not have one.
    template <class U>
    TComPtr<U> As() const
    {
        void* raw = nullptr;
        if (m_object == nullptr || Failed(m_object->QueryInterface(U::IID, &raw))) {
            return {};
        }
        return TComPtr<U>::Attach(static_cast<U*>(raw));
    }

    friend bool operator==(const TComPtr& a, const TComPtr& b) { return a.m_object == b.m_object; }

    friend bool operator==(const TComPtr& a, std::nullptr_t) { return a.m_object == nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace dav
