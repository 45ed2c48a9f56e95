// The shared window suite (tests/window) over the web window in the page:
// the real Page of the site (page.js and its modules, the layout table's
// controls) in Chromium, made afresh for every scenario by the harness
// (harness.js). The driver acts as a user: the browser's own mouse and
// keyboard (trusted input, through the node side's `korvanUser`, which the
// test exposes to the page) click at the control's place on the screen and
// type into what has the focus; then it waits until the page has passed on
// every event that this brought (its call chain). The queries read the page.

#include "WindowDriver.h"

#include "web/WebLayout.h"
#include "web/WebWindow.h"

#include <emscripten.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace korvan::test {
namespace {

// clang-format off
// A fresh page (harness.js): the site's markup, a new Page laid out from
// `layout` (layout.js's text, from the tables as this program holds them:
// a scenario may have installed others), as main.js makes it, its calls
// routed to this program.
EM_ASYNC_JS(void, harnessNewPage, (const char* layout), {
    await Module.harness.newPage(UTF8ToString(layout));
});
// The page of a window that has gone: its timers and calls end with it.
EM_JS(void, harnessRetirePage, (), { Module.harness.retirePage(); });
// The browser's mouse: a click in the middle of the element `id`, or
// `atX`, `atY` from its top left when they are not negative.
EM_ASYNC_JS(int, userClick, (const char* id, int atX, int atY), {
    return await Module.harness.click(UTF8ToString(id), atX, atY) ? 1 : 0;
});
// The browser's keyboard: `key` pressed ("Tab", "Enter", "ArrowDown"), or
// `text` brought in as an input method brings it.
EM_ASYNC_JS(void, userPress, (const char* key), { await Module.harness.press(UTF8ToString(key)); });
EM_ASYNC_JS(void, userInsert, (const char* text), { await Module.harness.insert(UTF8ToString(text)); });
// Until every call into the program that the page has queued is done.
EM_ASYNC_JS(void, pageQuiet, (), { await Module.harness.quiet(); });
// And also what was posted to the window's hidden windows, and the timers due.
EM_ASYNC_JS(void, pageSettle, (), { await Module.harness.settle(); });
EM_JS(void, pageFocusElement, (const char* id), { document.getElementById(UTF8ToString(id)).focus(); });
EM_JS(char*, pageQuery, (const char* what, const char* name), {
    return allocateUTF8(String(Module.harness.query(UTF8ToString(what), UTF8ToString(name))));
});
EM_JS(void, harnessDone, (int failed), { Module.harness.done(failed); });
// clang-format on

std::string taken(char* text)
{
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

std::string query(const char* what, const std::string& name = {})
{
    return taken(pageQuery(what, name.c_str()));
}

// The window of the present scenario, for the page's calls into the program.
web::WebWindow* g_window = nullptr;

class WebWindowDriver : public WindowDriver {
public:
    ~WebWindowDriver() override
    {
        g_window = nullptr;
        m_window.reset();
        harnessRetirePage();
    }

    void make(Prompts& prompts, MidiSystem& midi, form::PortMemory& memory) override
    {
        harnessNewPage(web::layoutScript().c_str());
        m_window = std::make_unique<web::WebWindow>(prompts, midi, m_windows, &memory);
        g_window = m_window.get();
        m_window->create();
    }

    void click(const std::string& control) override
    {
        // A field at a spot near its left edge, as the other drivers do; a
        // button or the check box in its middle.
        const bool field = query("kind", control) == "field";
        act(userClick(control.c_str(), field ? 5 : -1, field ? 5 : -1), control);
    }
    void choose(const std::string& item) override
    {
        // The menu's title first, then the item in the menu it opened.
        const std::string title = query("menuOf", item);
        ASSERT_FALSE(title.empty()) << "no menu item " << item;
        act(userClick(title.c_str(), -1, -1), title);
        act(userClick(item.c_str(), -1, -1), item);
    }
    void type(const std::string& text) override
    {
        // One character (a code point) at a time.
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            userInsert(text.substr(i, length).c_str());
            i += length;
        }
        pageQuiet();
    }
    void pressTab() override { press("Tab"); }
    void pressEnter() override { press("Enter"); }
    void pressKey(const std::string& chord) override
    {
        // The key table's names as the browser's keyboard takes them.
        std::string key;
        for (std::size_t at = 0; at <= chord.size();) {
            const std::size_t end = std::min(chord.find('+', at), chord.size());
            const std::string part = chord.substr(at, end - at);
            const std::string name = part == "Ctrl"     ? "Control"
                                     : part == "Return" ? "Enter"
                                     : part == "PgDown" ? "PageDown"
                                     : part == "PgUp"   ? "PageUp"
                                                        : part;
            key += (key.empty() ? "" : "+") + name;
            at = end + 1;
        }
        press(key.c_str());
    }
    // The browser has no close box or session end of the page's: it asks
    // about a closed tab itself (the page's beforeunload).
    void request(Request) override { ADD_FAILURE() << "a page has no request to go"; }
    bool reachableWhileAsking() const override { return false; }
    bool savesByName() const override { return false; }
    bool filesCanBeHeld() const override { return false; }
    bool ended() override { return query("ended") == "true"; }
    void recordPaints() override {}
    std::vector<Paint> paints() const override { return {}; }
    void spin(bool up) override
    {
        const char* arrow = up ? "SpinButton1-up" : "SpinButton1-down";
        act(userClick(arrow, -1, -1), arrow);
    }
    void pick(int entry) override
    {
        // With the keyboard, as the user does.
        pageFocusElement("cmbOutput");
        const int count = static_cast<int>(listEntries().size());
        for (int steps = 0; selectedEntry() != entry && steps < count; ++steps)
            press(selectedEntry() < entry ? "ArrowDown" : "ArrowUp");
    }
    void settle() override { pageSettle(); }

    std::string text(const std::string& control) const override { return query("text", control); }
    std::vector<std::string> listEntries() const override
    {
        std::vector<std::string> entries;
        const std::string all = query("entries");
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = all.find('\n', at);
            entries.push_back(all.substr(at, end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return entries;
    }
    int selectedEntry() const override { return std::stoi(query("selected")); }
    bool shown(const std::string& control) const override
    {
        return yes(query("shown", control), control);
    }
    bool enabled(const std::string& name) const override
    {
        return yes(query("enabled", name), name);
    }
    bool checked(const std::string& name) const override
    {
        return yes(query("checked", name), name);
    }
    std::string focus() const override { return query("focus"); }
    std::string caption() const override { return query("caption"); }
    LineEditor& lines() override { return m_window->lines(); }

private:
    void press(const char* key)
    {
        userPress(key);
        pageQuiet();
    }
    static void act(int done, const std::string& name)
    {
        if (!done)
            ADD_FAILURE() << name << " is not on the page, or not where a click reaches it";
        pageQuiet();
    }
    static bool yes(const std::string& answer, const std::string& name)
    {
        if (answer != "true" && answer != "false")
            ADD_FAILURE() << "no control " << name;
        return answer == "true";
    }

    web::WebMessageWindows m_windows;
    std::unique_ptr<web::WebWindow> m_window;
};

} // namespace

std::unique_ptr<WindowDriver> makeWindowDriver()
{
    return std::make_unique<WebWindowDriver>();
}

} // namespace korvan::test

// What the page calls in the program (as the editor's own program gives
// them, src/web/main.cpp), for the present scenario's window; the hidden
// windows' deliveries (korvan_deliver) come with the web window itself.
extern "C" {

EMSCRIPTEN_KEEPALIVE int korvan_event(const char* name, const char* kind)
{
    return korvan::test::g_window && korvan::test::g_window->event(name, kind) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void korvan_port_notices()
{
    if (korvan::test::g_window)
        korvan::test::g_window->portNoticesDue();
}

EMSCRIPTEN_KEEPALIVE int korvan_unsaved()
{
    return korvan::test::g_window && korvan::test::g_window->hasUnsavedChanges() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE char* korvan_preview()
{
    return korvan::web::copiedForPage(
        korvan::test::g_window ? korvan::test::g_window->previewLabels() : "");
}

} // extern "C"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    korvan::test::harnessDone(failed);
    return failed;
}
