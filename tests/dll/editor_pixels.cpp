/*
 * Reads back a window's client pixels as palette colours and finds, in the layout's scene, where
 * its parts are drawn, so tests can check a pixel against the palette. WindowPixels copies the
 * image once when it is built, and every reader goes through at, which throws off the image. The
 * scene helpers walk scene.elements in list order, where an element listed later is treated as
 * drawn over earlier ones; fillPoint and boxesOnTimeline depend on that order. A lookup that finds
 * nothing adds a gtest failure and then throws, so the test stops there.
 */
#include "tests/dll/editor_pixels.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "editor/key_tables.hpp"
#include "plugin/text/text.hpp"
#include "tests/support/window_probe.hpp"

namespace dlltest {

using palmtone::Element;
using palmtone::Point;
using palmtone::Rect;

namespace {

// An image's value, 0x00RRGGBB, as a palette colour.
palmtone::Colour colourOf(uint32_t bgra) {
    // The top byte is ignored: 0x00336699 becomes rgb(0x33, 0x66, 0x99).
    return palmtone::rgb(static_cast<int>(bgra >> 16 & 0xFF), static_cast<int>(bgra >> 8 & 0xFF),
                         static_cast<int>(bgra & 0xFF));
}

} // namespace

WindowPixels::WindowPixels(HWND window) : image_(velktest::copyClient(window)) {
    // An empty copy would make every later read fail, so it is refused here.
    if (image_.bits.empty()) throw std::runtime_error("the window's pixels could not be copied");
}

palmtone::Colour WindowPixels::at(Point p) const {
    const uint32_t bgra = image_.at(p.x, p.y);
    // Because every reader comes here, count or solidColumns over a rectangle reaching past the
    // image throw rather than count.
    if (bgra == velktest::ClientImage::outside) throw std::out_of_range("outside the window");
    return colourOf(bgra);
}

int WindowPixels::count(const Rect& r, palmtone::Colour c) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += at({x, y}) == c;
    return n;
}

int WindowPixels::solidColumns(const Rect& r, palmtone::Colour c) const {
    int n = 0;
    for (int x = r.left; x < r.right; ++x) {
        bool solid = true;
        // The two rows at each end, a box's outline, are skipped; when r is four rows tall or
        // less, no row is checked and every column counts as solid.
        for (int y = r.top + 2; y < r.bottom - 2 && solid; ++y)
            solid = at({x, y}) == c;
        n += solid;
    }
    return n;
}

WindowPixels::Ink WindowPixels::inkOf(const Rect& r) const {
    const velktest::ClientImage::Ink found = image_.ink({r.left, r.top, r.right, r.bottom});
    // A negative first column means no ink, giving the default Ink of -1, -1 and colour 0.
    if (found.first < 0) return {};
    return {found.first, found.last, colourOf(found.value)};
}

namespace {

std::string rgbText(palmtone::Colour c) {
    std::ostringstream out;
    out << "rgb(" << palmtone::red(c) << ", " << palmtone::green(c) << ", " << palmtone::blue(c) << ")";
    return out.str();
}

} // namespace

::testing::AssertionResult sameColour(const char* actualText, const char* expectedText,
                                      palmtone::Colour actual, palmtone::Colour expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualText << " is " << rgbText(actual) << ", not " << expectedText << " " << rgbText(expected);
}

palmtone::Scene sceneOf(const palmtone::View& view) {
    palmtone::Scene scene;
    palmtone::layout(view, scene);
    return scene;
}

const Element& boxOf(const palmtone::Scene& scene, palmtone::HitType type, int32_t value) {
    for (const palmtone::Hit& hit : scene.hits) {
        // A negative value matches any value of the type. A hit with no box of exactly its
        // rectangle is passed over for the next hit.
        if (hit.type != type || (value >= 0 && hit.value != value)) continue;
        for (const Element& e : scene.elements)
            if (e.kind == Element::box && e.rect == hit.rect) return e;
    }
    ADD_FAILURE() << "no box for the region of type " << type << " and value " << value;
    throw std::runtime_error("no such box");
}

namespace {

// What an element may paint: its rectangle, a line's with its width around it.
Rect reach(const Element& e) {
    if (e.kind != Element::line) return e.rect;
    // A line's radius serves as its width. For a line from (10, 5) to (4, 5) of radius 1, the
    // reach is {3, 4, 12, 7}, with the extra 1 because right and bottom are exclusive.
    const int w = e.radius;
    return {std::min(e.rect.left, e.rect.right) - w, std::min(e.rect.top, e.rect.bottom) - w,
            std::max(e.rect.left, e.rect.right) + w + 1, std::max(e.rect.top, e.rect.bottom) + w + 1};
}

} // namespace

const Element& clearTextAt(const palmtone::Scene& scene, const Rect& r) {
    const Element* text = nullptr;
    for (const Element& e : scene.elements)
        if (e.kind == Element::text && e.rect == r) text = &e;
    if (!text) {
        ADD_FAILURE() << "no text in the rectangle at " << r.left << ", " << r.top;
        throw std::runtime_error("no such text");
    }
    auto overlaps = [&](const Rect& a) {
        return a.left < r.right && r.left < a.right && a.top < r.bottom && r.top < a.bottom;
    };
    // A box's outline and rounded corners stay this far from a rectangle well inside it.
    auto wellInside = [&](const Element& box) {
        // A radius of 6 gives a margin of 4; a radius below 2 still keeps the margin at 2.
        const int margin = std::max(2, box.radius / 2 + 1);
        return box.rect.left + margin <= r.left && r.right <= box.rect.right - margin &&
               box.rect.top + margin <= r.top && r.bottom <= box.rect.bottom - margin;
    };
    for (const Element& e : scene.elements) {
        if (&e == text || e.kind == Element::background || !overlaps(reach(e))) continue;
        if (e.kind == Element::box && wellInside(e)) continue;
        ADD_FAILURE() << "something else is drawn in the rectangle of \"" << palmtone::utf8(text->content)
                      << "\" at " << e.rect.left << ", " << e.rect.top;
        throw std::runtime_error("text not clear");
    }
    return *text;
}

Point fillPoint(const palmtone::Scene& scene, const Element& box) {
    const auto self = std::find_if(scene.elements.begin(), scene.elements.end(),
                                   [&](const Element& e) { return &e == &box; });
    // The search by address is needed because self + 1 is used as an iterator below.
    if (self == scene.elements.end()) throw std::invalid_argument("the box is not of this scene");
    const Rect& r = box.rect;
    // A point is refused only when it is near both a side and an end, that is, inside a corner
    // square of this size.
    const int corner = box.radius / 2 + 1;
    auto free = [&](Point p) {
        const bool nearSide = p.x < r.left + corner || p.x >= r.right - corner;
        const bool nearEnd = p.y < r.top + corner || p.y >= r.bottom - corner;
        if (nearSide && nearEnd) return false;
        return std::none_of(self + 1, scene.elements.end(),
                            [&](const Element& e) { return reach(e).contains(p); });
    };
    // The middle row first, then the rows above and below it.
    const int middle = (r.top + r.bottom) / 2;
    // With top 0 and bottom 20, the rows run 10, 10, 9, 11, 8, 12, and so on, down to 2 and up to
    // 17; the test on y inside drops a row that has left the range while the other side goes on.
    for (int d = 0; middle - d >= r.top + 2 || middle + d < r.bottom - 2; ++d)
        for (int y : {middle - d, middle + d})
            for (int x = r.left + 2; x < r.right - 2; ++x)
                if (y >= r.top + 2 && y < r.bottom - 2 && free({x, y})) return {x, y};
    ADD_FAILURE() << "no free point in the box at " << r.left << ", " << r.top;
    throw std::runtime_error("no free point");
}

Point outlinePoint(const Element& box) {
    return {box.rect.left, (box.rect.top + box.rect.bottom) / 2};
}

const Element& timelineOf(const palmtone::Scene& scene) {
    for (const Element& e : scene.elements)
        if (e.kind == Element::box && e.fill == palmtone::colours::windowBackground) return e;
    ADD_FAILURE() << "no timeline in the scene";
    throw std::runtime_error("no timeline");
}

std::vector<const Element*> boxesOnTimeline(const palmtone::Scene& scene) {
    const Element& timeline = timelineOf(scene);
    const Rect& t = timeline.rect;
    std::vector<const Element*> inside;
    bool after = false;
    for (const Element& e : scene.elements) {
        // Only boxes listed after the timeline and lying wholly within its rectangle, edges
        // included, are kept.
        if (&e == &timeline) after = true;
        const Rect& r = e.rect;
        if (after && &e != &timeline && e.kind == Element::box && t.left <= r.left && r.right <= t.right &&
            t.top <= r.top && r.bottom <= t.bottom)
            inside.push_back(&e);
    }
    return inside;
}

int32_t padOf(int32_t virtualKey) {
    const int l = palmtone::keyIndex(virtualKey);
    // keyIndex gives a negative value for a key that is no chord key.
    if (l < 0) throw std::invalid_argument("not a chord key");
    return l;
}

} // namespace dlltest
