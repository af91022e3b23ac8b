// Where and how the built plug-in's editor draws its texts: the ink of a text,
// read back from the window, lies at the side of its rectangle that the
// layout's alignment names, for left, centred and right-aligned texts alike,
// and has the colour the layout gives the text.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "editor/regions.hpp"
#include "plugin/text/text.hpp"
#include "tests/dll/editor_pixels.hpp"
#include "tests/dll/plugin_fixture.hpp"
#include "tests/support/window_probe.hpp"
#include "tools/vst-host/editor_frame.hpp"

namespace dlltest {
namespace {

namespace r = palmtone::regions;
using palmtone::Align;

const char* alignmentName(Align a) {
    switch (a) {
    case Align::left: return "left-aligned";
    case Align::centre: return "centred";
    case Align::right: return "right-aligned";
    }
    return "?";
}

TEST(EditorText, EachTextLiesInItsColourAtTheSideOfItsRectangleThatItsAlignmentNames) {
    // Texts the idle editor draws in a rectangle of their own, with room to
    // spare, in both colours of text.
    const palmtone::Rect rectangles[] = {r::libraryTitle, r::padsCaption, r::recordingTitle, r::libraryHint,
                                         r::exportHint,   r::version,     r::padsNote,       r::takeStatus};
    // Ink a glyph's side bearing or smoothing may leave off its mark, in pixels.
    constexpr int bearing = 3;
    // Less room than this and every alignment draws the text alike.
    constexpr int room = 12;

    const velktest::Deadline deadline;
    vsthost::Host host(library());
    host.start();
    host.keepAudio(false);
    vsthost::EditorFrame frame(host);
    ASSERT_EQ(frame.open(), 1);
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1); // nothing hovered
    const palmtone::Scene scene = sceneOf(palmtone::View{});
    std::vector<const palmtone::Element*> texts;
    std::vector<std::string> names;
    for (const palmtone::Rect& rect : rectangles) {
        texts.push_back(&clearTextAt(scene, rect));
        names.push_back("\"" + palmtone::utf8(texts.back()->content) + "\" (" +
                        alignmentName(texts.back()->align) + ")");
    }

    // The window as read once every text has left ink in its rectangle: the
    // editor paints when the frame pumps its messages, not at a set time.
    std::vector<WindowPixels::Ink> inks;
    std::string blank;
    const auto allInked = [&] {
        const WindowPixels pixels(frame.editor());
        inks.clear();
        blank.clear();
        for (size_t i = 0; i < names.size(); ++i) {
            inks.push_back(pixels.inkOf(rectangles[i]));
            if (inks.back().first < 0) blank += " " + names[i];
        }
        return blank.empty();
    };
    const bool painted = velktest::pumpUntil(allInked, velktest::millisecondsLeft(deadline));
    ASSERT_TRUE(painted) << "never painted within " << velktest::patienceMs << " ms:" << blank;

    std::set<Align> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const palmtone::Rect& rect = rectangles[i];
        const palmtone::Element& text = *texts[i];
        const std::string& name = names[i];
        const WindowPixels::Ink& ink = inks[i];
        const int left = ink.first - rect.left, right = rect.right - 1 - ink.last;
        const std::string where = name + " is drawn " + std::to_string(left) +
                                  " px from its rectangle's left and " + std::to_string(right) +
                                  " px from its right";
        ASSERT_GE(left + right, room) << where << ": too little room to tell its alignment";
        seen.insert(text.align);
        switch (text.align) {
        case Align::left: EXPECT_LE(left, bearing) << where; break;
        case Align::centre: EXPECT_LE(std::abs(left - right), bearing) << where; break;
        case Align::right: EXPECT_LE(right, bearing) << where; break;
        }
        EXPECT_PRED_FORMAT2(sameColour, ink.colour, text.colour)
            << name << " is drawn in another colour than its own";
    }
    EXPECT_EQ(seen.size(), 3u) << "a text of each alignment";
}

} // namespace
} // namespace dlltest
