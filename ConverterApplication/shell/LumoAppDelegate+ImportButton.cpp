// The browser window's import button: it shows what the import category
// answers for the modifier keys held (a title, and the conditions under
// which it is enabled), and a click runs the category's button action with
// the click's own modifiers.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/actions/LumoImportCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Platform/AppKit/Window.h"

#include <utility>

ButtonOutlet* LumoAppDelegate::importButton() const
{
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->importButton() : nullptr;
}

void LumoAppDelegate::observeImportButton()
{
    // As bindings would: the conditions are read again whenever the values
    // they rest on change, the setup staying until the keys change it.
    auto const update = [this](Foundation::Observable::Change const& change) {
        if (!change.prior)
            updateImportButtonEnabled();
    };
    for (char const* key : {AppKit::SelectionKey, AppKit::ArrangedObjectsKey})
        clipAreaBindings_.push_back(filesController_.addObserver(key, update));
    bindings_.push_back(sourcesController_.addObserver(AppKit::SelectionKey, update));
}

void LumoAppDelegate::attachImportButton()
{
    ButtonOutlet* const button = importButton();
    if (button == nullptr)
        return;
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    button->setModifiedAction([weak](std::uint64_t modifierFlags) {
        if (std::shared_ptr<LumoAppDelegate> const delegate = weak.lock())
            delegate->importButtonClicked(modifierFlags);
    });
    showImportButtonSetup(LumoImportCategory(*this).setupImportButtonForModifiers(0));
}

void LumoAppDelegate::showImportButtonSetup(LumoImportButtonSetup const& setup)
{
    ButtonOutlet* const button = importButton();
    if (button == nullptr)
        return;
    importButtonSetup_ = std::make_shared<LumoImportButtonSetup const>(setup);
    button->setTitle(lumoLocalized(setup.titleKey.c_str()));
    updateImportButtonEnabled();
}

void LumoAppDelegate::updateImportButtonEnabled()
{
    ButtonOutlet* const button = importButton();
    if (button != nullptr && importButtonSetup_)
        button->setEnabled(LumoImportCategory(*this).importButtonEnabled(*importButtonSetup_));
}

void LumoAppDelegate::importButtonClicked(std::uint64_t modifierFlags)
{
    // The category asks the services for the current modifiers: while it
    // runs they are the click's, whatever the keyboard holds by then.
    struct Restore {
        std::optional<std::uint64_t>& flags;
        std::optional<std::uint64_t> outer;
        ~Restore() { flags = outer; }
    } const restore{importButtonClickFlags_,
                    std::exchange(importButtonClickFlags_, modifierFlags & AppKit::DeviceIndependentModifierFlagsMask)};
    performStep("importButtonPressed", [this] { LumoImportCategory(*this).importButtonPressed(); });
}
