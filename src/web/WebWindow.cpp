/*
 * Runs the form's behaviour inside a web page. Calls from the behaviour go out through small
 * JavaScript functions to Module.page, and the page's events come back through event() and the
 * exported korvan_ functions. Elements are addressed by name, which the form's tables give for a
 * Control or a Role. Field texts are UTF-16 on the page and Windows-1252 bytes in the program, and
 * are converted at each crossing. Posted messages wait in one queue per message window, and
 * korvan_deliver empties it when given that window's number.
 */
#include "web/WebWindow.h"

#include "form/FormBinding.h"
#include "form/FormIdentity.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "form/FrontPanel.h"
#include "lines/TextLine.h"
#include "lines/Unicode.h"
#include "lines/Windows1252.h"

#include <emscripten.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <tuple>

namespace korvan::web {

namespace {

// The page's side of the window: the page object (page.js) handed to the
// program when it is made.
// clang-format off
EM_JS(void, pageSetText, (const char* name, const char16_t* text, int length), {
    Module.page.setText(UTF8ToString(name), String.fromCharCode.apply(null, HEAPU16.subarray(text >> 1, (text >> 1) + length)));
});
// The length in UTF-16 units, asked first so that the caller can make room for pageTextCopy.
EM_JS(int, pageTextLength, (const char* name), { return Module.page.text(UTF8ToString(name)).length; });
// Writes exactly `length` units and no NUL after them. The address is halved because HEAPU16 is
// indexed in two-byte units.
EM_JS(void, pageTextCopy, (const char* name, char16_t* out, int length), {
    const text = Module.page.text(UTF8ToString(name));
    for (let i = 0; i < length; ++i) HEAPU16[(out >> 1) + i] = text.charCodeAt(i);
});
EM_JS(void, pageSetChecked, (const char* name, int checked), { Module.page.setChecked(UTF8ToString(name), !!checked); });
EM_JS(int, pageChecked, (const char* name), { return Module.page.checked(UTF8ToString(name)) ? 1 : 0; });
EM_JS(void, pageSetShown, (const char* name, int shown), { Module.page.setShown(UTF8ToString(name), !!shown); });
EM_JS(void, pageSetEnabled, (const char* name, int enabled), { Module.page.setEnabled(UTF8ToString(name), !!enabled); });
EM_JS(void, pageSelectAll, (const char* name), { Module.page.selectAll(UTF8ToString(name)); });
EM_JS(void, pageFocus, (const char* name), { Module.page.focus(UTF8ToString(name)); });
// After a switch of view, where the focus fell to the page itself or stays
// on a field that the view now covers (page.js).
EM_JS(void, pageFocusIfLost, (const char* name), { Module.page.focusIfLost(UTF8ToString(name)); });
// The texts arrive joined by line feeds. An empty string becomes an empty list here, since split
// alone would give one empty entry.
EM_JS(void, pageSetPorts, (const char* texts, int selected), {
    const t = UTF8ToString(texts);
    Module.page.setPorts(t === "" ? [] : t.split('\n'), selected);
});
EM_JS(int, pageSelectedPort, (), { return Module.page.selectedPort(); });
EM_JS(void, pageSetBusy, (int busy), { Module.page.setBusy(!!busy); });
EM_JS(void, pageSetCaption, (const char* caption), { Module.page.setCaption(UTF8ToString(caption)); });
EM_JS(void, pageEnd, (), { Module.page.end(); });
EM_JS(void, pageGather, (int delay), { Module.page.gather(delay); });
EM_JS(void, pageLater, (int window), { Module.page.later(window); });
EM_JS(void, pageReady, (), { Module.page.ready(); });
// Gives "" both when the key is not stored and when the browser refuses localStorage, which
// throws. The text is allocated, so the caller must free it.
EM_JS(char*, pageStored, (const char* key), {
    let value = null;
    try { value = localStorage.getItem(UTF8ToString(key)); } catch (e) {}
    return allocateUTF8(value || "");
});
EM_JS(char*, pageBuild, (), { return allocateUTF8(Module.page.build || ""); });
EM_JS(void, pageStore, (const char* key, const char* value), {
    try { localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); } catch (e) {}
});
EM_JS(void, pageBox, (const char* kind, const char* caption, const char* text), {
    Module.page.box(UTF8ToString(kind), UTF8ToString(caption), UTF8ToString(text));
});
// The await suspends the C++ call until the page's promise settles, so the caller gets the answer
// as an ordinary return value.
EM_ASYNC_JS(char*, pageOpenFile, (const char* title, const char* extension), {
    return allocateUTF8(await Module.page.openFile(UTF8ToString(title), UTF8ToString(extension)));
});
EM_ASYNC_JS(char*, pageSaveFile, (const char* title, const char* name, const char* extension), {
    return allocateUTF8(await Module.page.saveFile(UTF8ToString(title), UTF8ToString(name),
                                                     UTF8ToString(extension)));
});
EM_ASYNC_JS(int, pageAskYesNo, (const char* caption, const char* text), {
    return await Module.page.askYesNo(UTF8ToString(caption), UTF8ToString(text)) ? 1 : 0;
});
EM_ASYNC_JS(int, pageAskYesNoCancel, (const char* caption, const char* text), {
    return await Module.page.askYesNoCancel(UTF8ToString(caption), UTF8ToString(text));
});
// clang-format on

constexpr const char* PortMemoryKey = "korvan.port";

// Takes over a string the page allocated on the C heap: copies it, then frees it. Each allocated
// result must pass through here exactly once; a null pointer gives "".
std::string taken(char* text)
{
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

const char* controlName(Control control)
{
    return form::identityOf(control).name;
}

// The first control or menu item of that use; "" for none.
const char* nameFor(form::Role role)
{
    const auto found = form::identitiesFor(role);
    return found.empty() ? "" : found.front()->name;
}

} // namespace

// The behaviour gets this object in up to three roles: entry view, form view and, without a
// `memory`, port memory. FormCreate is left to create(), because setHexState and closeWindow go
// through m_behaviour, which is set only once the behaviour is fully made.
WebWindow::WebWindow(Prompts& prompts, MidiSystem& midiSystem, MessageWindows& messageWindows,
                     form::PortMemory* memory)
{
    // The page has built the window already, from layout.js (layoutScript):
    // the same table, written out when the site was built.
    m_behaviour = std::make_unique<form::FormBehaviour>(*this, *this, memory ? *memory : *this,
                                                        prompts, midiSystem, messageWindows);
}

WebWindow::~WebWindow() = default;

// The page is told that the program is ready only after FormCreate has returned, so it does not
// hear of a half-prepared form.
void WebWindow::create()
{
    m_behaviour->FormCreate();
    pageReady();
}

// Looks up the binding by the element's name, then picks the handler by the kind of event. An
// ended editor, an unknown name, an unknown kind and an empty slot all give false without running
// anything.
bool WebWindow::event(const std::string& name, const std::string& kind)
{
    if (m_ended)
        return false;
    const form::ControlBinding* binding = form::bindingOf(name);
    if (!binding)
        return false;
    const form::Handler handler = kind == "leave"      ? binding->leave
                                  : kind == "click"    ? binding->click
                                  : kind == "change"   ? binding->change
                                  : kind == "enter"    ? binding->enter
                                  : kind == "up"       ? binding->up
                                  : kind == "down"     ? binding->down
                                  : kind == "pageDown" ? binding->pageDown
                                  : kind == "pageUp"   ? binding->pageUp
                                  : kind == "key"      ? binding->keyRuns
                                                       : nullptr;
    if (!handler)
        return false;
    (m_behaviour.get()->*handler)();
    // True says that a handler ran, not that its work succeeded.
    return true;
}

bool WebWindow::hasUnsavedChanges() const
{
    return !m_ended && m_behaviour->hasUnsavedChanges();
}

// Composes a line from the labels as they stand in the fields and cuts it up again by columns, so
// the picture shows what the line would hold. Each field adds two lines to the result: one digit
// per column for how it is drawn, then the characters in UTF-8.
std::string WebWindow::previewLabels() const
{
    std::array<std::string, LabelCount> labels;
    for (int i = 0; i < LabelCount; ++i)
        labels[static_cast<std::size_t>(i)] = text(labelControl(i));
    const TextLine line = ComposeFromTextView(labels, {});
    // Per field: how each column is drawn, then its characters.
    std::string out;
    for (const FieldRange& field : LabelFields) {
        // Columns count from 1 and offsets from 0: a field with first column 5 and width 3 takes
        // offsets 4 to 6.
        const std::string bytes(line.text().substr(static_cast<std::size_t>(field.firstColumn - 1),
                                                   static_cast<std::size_t>(field.width)));
        for (const char byte : bytes)
            out += static_cast<char>(
                '0' + static_cast<int>(form::previewCell(static_cast<unsigned char>(byte))));
        out += '\n';
        const std::u16string shown = fromWindows1252(bytes);
        out += utf8FromUtf16(shown);
        out += '\n';
    }
    return out;
}

void WebWindow::portNoticesDue()
{
    if (!m_ended)
        m_behaviour->portsChanged();
}

// Two calls to the page, length then content. Both run synchronously, so the field cannot change
// between them and the buffer fits.
std::string WebWindow::text(Control field) const
{
    const int length = pageTextLength(controlName(field));
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    pageTextCopy(controlName(field), text.data(), length);
    return toWindows1252(text);
}

// The length goes along with the pointer, so the page needs no terminator to find the end of the
// text.
void WebWindow::setText(Control field, const std::string& text)
{
    const std::u16string shown = fromWindows1252(text);
    pageSetText(controlName(field), shown.data(), static_cast<int>(shown.size()));
}

bool WebWindow::hexState() const
{
    return pageChecked(nameFor(form::Role::HexBox)) != 0;
}

void WebWindow::setHexState(bool set)
{
    // Writing the state it already has must not run the toggle. When it does run, the box has been
    // set first, so hexState() already gives the new value inside ToggleHex.
    if (hexState() == set)
        return;
    // Setting the state fires no change event: the toggle runs here, so that
    // an error in it ends the operation that wrote the state.
    pageSetChecked(nameFor(form::Role::HexBox), set);
    m_behaviour->lines().ToggleHex();
}

void WebWindow::setShown(Control control, bool shown)
{
    pageSetShown(controlName(control), shown);
}

void WebWindow::selectAllLineNumber()
{
    pageSelectAll(controlName(Control::LblZeile));
}

void WebWindow::focusLineNumber()
{
    pageFocus(controlName(Control::LblZeile));
}

void WebWindow::focusHelp()
{
    pageFocus(nameFor(form::Role::HelpPanel));
}

void WebWindow::focusIfLost(Control field)
{
    pageFocusIfLost(controlName(field));
}

// Joins the texts with line feeds for pageSetPorts, which splits them again: entries "A" and "B"
// go over as "A\nB". An entry's text must therefore hold no line feed itself.
void WebWindow::setPortList(const std::vector<form::PortEntry>& entries, int selected)
{
    std::string texts;
    for (std::size_t i = 0; i < entries.size(); ++i)
        texts += (i ? "\n" : "") + entries[i].text;
    pageSetPorts(texts.c_str(), selected);
}

int WebWindow::selectedPort() const
{
    return pageSelectedPort();
}

void WebWindow::setPortListEnabled(bool enabled)
{
    pageSetEnabled(nameFor(form::Role::PortList), enabled);
}

// Goes through every control and menu item with the Send role, unlike nameFor, which gives just
// the first.
void WebWindow::setSendControls(bool enabled)
{
    for (const form::Identity* identity : form::identitiesFor(form::Role::Send))
        pageSetEnabled(identity->name, enabled);
}

void WebWindow::setHelpShown(bool shown)
{
    for (const form::Identity* identity : form::identitiesFor(form::Role::HelpPanel))
        pageSetShown(identity->name, shown);
    for (const form::Identity* identity : form::identitiesFor(form::Role::HelpToggle))
        pageSetChecked(identity->name, shown);
}

void WebWindow::setBusy(bool busy)
{
    pageSetBusy(busy);
}

void WebWindow::setCaption(const std::string& caption)
{
    pageSetCaption(caption.c_str());
}

void WebWindow::closeWindow()
{
    // As the close box: the window stays when closing failed.
    if (m_behaviour->FormClose())
        endProgram();
}

void WebWindow::endProgram()
{
    // Set before the page is told, so that an event it sends while ending is already turned away
    // by event().
    m_ended = true;
    pageEnd();
}

// count() hands over the bare number, in whatever unit PortNoticeDelay is declared with.
void WebWindow::gatherPortNotice()
{
    pageGather(static_cast<int>(form::PortNoticeDelay.count()));
}

// "" when no port has been stored or the storage cannot be read.
std::string WebWindow::rememberedPort()
{
    return taken(pageStored(PortMemoryKey));
}

std::string WebWindow::buildName() const
{
    return taken(pageBuild());
}

// A failure to store is swallowed in pageStore; the choice is then simply not remembered.
void WebWindow::rememberPort(const std::string& name)
{
    pageStore(PortMemoryKey, name.c_str());
}

// Returns at once, without waiting for the user to close the box.
void WebPrompts::information(const std::string& text)
{
    pageBox("information", "Information", text.c_str());
}

void WebPrompts::warning(const std::string& text)
{
    pageBox("warning", "Warnung", text.c_str());
}

void WebPrompts::defaultError(const std::string& message)
{
    pageBox("error", form::ApplicationTitle, defaultErrorText(message).c_str());
}

std::string WebPrompts::openFileName(const FileDialogRequest& request)
{
    return taken(pageOpenFile(request.title.c_str(), request.defaultExtension.c_str()));
}

std::string WebPrompts::saveFileName(const FileDialogRequest& request)
{
    return taken(pageSaveFile(request.title.c_str(), request.fileName.c_str(),
                              request.defaultExtension.c_str()));
}

// 0 is yes and 1 is no; every other number counts as cancel, so an unexpected answer never passes
// for a yes or a no.
Answer WebPrompts::askYesNoCancel(const std::string& text)
{
    switch (pageAskYesNoCancel(form::ApplicationTitle, text.c_str())) {
    case 0:
        return Answer::Yes;
    case 1:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool WebPrompts::confirmOverwrite(const FileDialogRequest& request, const std::string& fileName)
{
    return pageAskYesNo(request.title.c_str(),
                        (fileName + " already exists.\nDo you want to replace it?").c_str()) != 0;
}

namespace {

// Declared ahead because the map below names the class before its definition.
class WebMessageWindow;
// The living message windows by number. The pointers do not own: each window enters itself when
// made and removes itself when destroyed.
std::map<int, WebMessageWindow*>& messageWindows()
{
    static std::map<int, WebMessageWindow*> windows;
    return windows;
}

// A queue in front of a message procedure. The page is given the window's number instead of its
// address, so a call that comes after the window is gone finds no entry and does nothing.
class WebMessageWindow : public MessageWindow {
public:
    explicit WebMessageWindow(MessageProcedure procedure) : m_procedure(std::move(procedure))
    {
        // Numbers count upwards and are not handed out again, so a late call for a destroyed
        // window cannot reach a newer one.
        static int next = 1;
        m_id = next++;
        messageWindows()[m_id] = this;
    }
    ~WebMessageWindow() override { messageWindows().erase(m_id); }

    void post(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override
    {
        m_queue.emplace_back(message, wParam, lParam);
        // One call from the page serves the whole queue: three posts in a row ask for it once.
        if (!m_scheduled) {
            m_scheduled = true;
            pageLater(m_id);
        }
    }

    void deliverPending() override
    {
        // Cleared before the messages run, so that a post made later, even after the procedure
        // threw, asks for a new call. A message posted by the procedure itself is still delivered
        // in this loop; the call it asked for then finds the queue empty.
        m_scheduled = false;
        while (!m_queue.empty()) {
            // Copied out and removed before the procedure runs, so a nested delivery does not hand
            // over the same message twice.
            const auto [message, wParam, lParam] = m_queue.front();
            m_queue.pop_front();
            m_procedure(message, wParam, lParam);
        }
    }

private:
    MessageProcedure m_procedure;
    std::deque<std::tuple<unsigned, std::uintptr_t, std::uintptr_t>> m_queue;
    bool m_scheduled = false;
    int m_id = 0;
};

} // namespace

std::unique_ptr<MessageWindow> WebMessageWindows::create(MessageProcedure procedure)
{
    return std::make_unique<WebMessageWindow>(std::move(procedure));
}

// The opposite direction to taken(): here the program allocates and the page frees.
char* copiedForPage(const std::string& text)
{
    // One byte more than the text, for the NUL; an empty text still gives a valid one-byte string.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    text.copy(copy, text.size());
    copy[text.size()] = '\0';
    return copy;
}

} // namespace korvan::web

// `window` is the number that post() gave to pageLater. An unknown number is ignored.
extern "C" EMSCRIPTEN_KEEPALIVE void korvan_deliver(int window)
{
    const auto found = korvan::web::messageWindows().find(window);
    if (found != korvan::web::messageWindows().end())
        found->second->deliverPending();
}

// The first character of the `length` UTF-16 units at `text` that a line
// cannot hold, or 0.
extern "C" EMSCRIPTEN_KEEPALIVE int korvan_first_outside(const char16_t* text, int length)
{
    // The view is built from pointer and length, so the text needs no NUL at its end.
    const auto outside = korvan::firstOutsideWindows1252(
        std::u16string_view(text, static_cast<std::size_t>(length)));
    return outside ? static_cast<int>(*outside) : 0;
}

// The hint at a field that refused `refused`; the caller frees the text.
extern "C" EMSCRIPTEN_KEEPALIVE char* korvan_refused_hint(int refused)
{
    return korvan::web::copiedForPage(korvan::form::refusedHint(static_cast<char32_t>(refused)));
}
