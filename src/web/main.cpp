// The web edition's program: the page has asked for MIDI access and laid
// out nothing yet; korvan_start builds the window from the layout table,
// runs FormCreate and from then on the page's events come in through
// korvan_event, one at a time.
#include "web/WebWindow.h"

#include "midihost/webmidi/WebMidiSystem.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Program {
    korvan::web::WebPrompts prompts;
    korvan::WebMidiSystem midiSystem;
    korvan::web::WebMessageWindows messageWindows;
    std::unique_ptr<korvan::web::WebWindow> window;
};

Program* g_program = nullptr;

} // namespace

extern "C" {

// `midiFailure`: why the page has no MIDI access ("refused", "addon",
// "insecure", "unsupported"), or empty. What the browser said becomes a
// warning of our own before the start-up's box for no ports.
EMSCRIPTEN_KEEPALIVE void korvan_start(const char* midiFailure)
{
    g_program = new Program;
    const std::string failure = midiFailure ? midiFailure : "";
    if (failure == "refused") {
        g_program->prompts.warning(
            "MIDI access was refused for this page, so no MIDI output port can be used. To allow "
            "it, open the site settings of this page (the icon left of the address), set MIDI "
            "devices to Allow, and reload the page.");
    } else if (failure == "addon") {
        g_program->prompts.warning(
            "Firefox gives this page MIDI access only through a site permission add-on, which was "
            "not accepted, so no MIDI output port can be used. Reload the page and accept the "
            "add-on when Firefox offers it.");
    } else if (failure == "insecure") {
        g_program->prompts.warning(
            "This page was opened over plain http, where browsers give no MIDI access, so no MIDI "
            "output port can be used. Open it over https, or from localhost.");
    } else if (failure == "unsupported") {
        g_program->prompts.warning(
            "This browser has no Web MIDI, so no MIDI output port can be used. Open this page in "
            "Chrome, Edge, Opera or Firefox (108 and later) on a computer, or in Chrome on "
            "Android; Safari and the browsers of iPhone and iPad have no Web MIDI.");
    }
    g_program->window = std::make_unique<korvan::web::WebWindow>(
        g_program->prompts, g_program->midiSystem, g_program->messageWindows);
    g_program->window->create();
}

EMSCRIPTEN_KEEPALIVE int korvan_event(const char* name, const char* kind)
{
    if (!g_program || !g_program->window)
        return 0;
    return g_program->window->event(name, kind) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void korvan_port_notices()
{
    if (g_program && g_program->window)
        g_program->window->portNoticesDue();
}

// Whether the lines have changes that were not saved, by the measure of
// the unsaved-changes question: 1 or 0.
EMSCRIPTEN_KEEPALIVE int korvan_unsaved()
{
    return g_program && g_program->window && g_program->window->hasUnsavedChanges() ? 1 : 0;
}

// The labels of the live preview, one a line; the caller frees the text.
// (The page's other entry points come with the web window.)
EMSCRIPTEN_KEEPALIVE char* korvan_preview()
{
    return korvan::web::copiedForPage(
        g_program && g_program->window ? g_program->window->previewLabels() : "");
}

} // extern "C"

int main()
{
    // The page calls korvan_start once the MIDI access is settled.
    return 0;
}
