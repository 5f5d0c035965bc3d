#pragma once
// The main window's pointer to one of its pages. A page's controls are built
// the first time its sheet is shown or the page is asked for: reading the
// pointer (->, Get(), or as a plain pointer) builds the sheet it lies on
// first, for work whose result the page must keep. IfBuilt() reads it without
// building, for work that only matters to a page that exists already (what
// such a page shows is then filled when it is built). A bare test of the
// pointer (if (Form.Page), Form.Page && ...) does not compile: a check says
// which of the two it means.
#include <functional>

class TSheetBuilder {
public:
    // Builds the sheet once; a call while it is being built does nothing.
    void Ensure()
    {
        if (built_ || building_ || !build_)
            return;
        building_ = true;
        build_();
        building_ = false;
        built_ = true;
    }
    bool Built() const { return built_; }
    void SetBuilder(std::function<void()> build) { build_ = std::move(build); }

private:
    std::function<void()> build_;
    bool built_ = false;
    bool building_ = false;
};

template <class T>
class TPageRef {
public:
    TPageRef() = default;
    TPageRef(const TPageRef&) = delete;
    TPageRef& operator=(const TPageRef&) = delete;

    // Set by the sheet's builder (or by a test that makes the page itself).
    TPageRef& operator=(T* page)
    {
        page_ = page;
        return *this;
    }
    void BuiltBy(TSheetBuilder* sheet) { sheet_ = sheet; }

    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T* Get() const
    {
        if (!page_ && sheet_)
            sheet_->Ensure();
        return page_;
    }
    T* IfBuilt() const { return page_; }
    explicit operator bool() const = delete;

private:
    T* page_ = nullptr;
    TSheetBuilder* sheet_ = nullptr;
};
