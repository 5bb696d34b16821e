#pragma once
// What the pages of the operator and service screens share.
//
// A page is an HMI page structure (UxPage) filled once while it is built,
// published once by the application shell and kept for the whole process;
// afterwards only the values behind it travel, through the parameter-to-
// widget bindings. This header gives the pieces every page builds with:
// numbers as text, the two kinds of button, menu slots, data-tree items, the
// page's command parameter with its binding, and the guard that brings a
// failing handler's error to the operator instead of letting it vanish in
// the value broker.

#include "nutils/param/NStringParam.h"
#include "nutils/text/NWException.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include "Actions_types.h"
#include "DataEntry_types.h"
#include "Pages_types.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// The decimal text of a number, as std::to_string gives it for an int.
[[maybe_unused]] static std::string NBR2STR(int number)
{
    return std::to_string(number);
}

namespace NPage {

// The address of a page's command parameter: the prefix, "_Command_Value".
std::string CommandAddress(const std::string& prefix);

// A button that makes the HMI show another page. With an icon path the four
// icons are set to it.
UxCommand PageChangeButton(const std::string& label, const std::string& pageId, const std::string& icon = "");

// A button that writes a command word to an address when pressed.
UxCommand CommandButton(const std::string& label, const std::string& word, const std::string& address,
                        const std::string& icon = "");

// Fills button1, button2, ... of a menu in order, without gaps; raises an
// error for more than nine buttons.
void FillMenu(UxPageMenu& menu, const std::vector<UxCommand>& buttons);

// Appends a list item with an empty selected tab; numbered items get their
// one-based position as uid ("1", "2", ...) and as index.
UxDataTreeListItem& AddListItem(UxPageDataTree& tree, const std::string& label, bool numbered);

// The page's command parameter: names it "Command" with the empty default,
// binds it under the prefix and registers the page as its observer (type 0).
// The page owns the returned binding.
std::unique_ptr<NUxString> MakeCommandParam(NUtils::NStringParam& command, const std::string& prefix,
                                            NUtils::NObserver* page);

// The text of an error as the operator reads it.
std::string ErrorText(const std::exception& error);

// Runs a page handler that runs on an HMI thread: an error it raises is
// written to standard output and reported to the operator through the link
// (when there is one) instead of vanishing in the value broker.
template <class Handler>
void RunHandler(NHmiCycleLink* link, const std::string& pageId, Handler&& handler)
{
    std::string text;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        text = ErrorText(error);
    } catch (...) {
        text = "Unknown error";
    }
    std::cout << "Page " << pageId << ": " << text << std::endl;
    if (link != nullptr) {
        try {
            link->ReportPageError(pageId, text);
        } catch (...) {
            std::cout << "Page " << pageId << ": the error could not be shown" << std::endl;
        }
    }
}

} // namespace NPage
