// Steps about pictures: a frame drawn for real, written as a PNG into the screenshots
// folder (xpov-sim --screenshots), and checks of its pixels.
#include <cstdio>
#include <filesystem>

#include "xpsim/scenario.h"
#include "xpsim/sim.h"

namespace xpsim {
namespace {

// Adds two steps to the registry: one renders a frame and may save it, the other compares a pixel
// of the frame rendered last. The pixel check draws nothing itself, so a screenshot step has to
// come before it. Both report failure by filling ctx.error and returning false. The folder is
// shared between the setter below and the screenshot step, and an empty one means that no file is
// written. It is created on first use and never destroyed, so it does not depend on the order in
// which statics are set up or torn down.
std::string& Folder() {
  static std::string* folder = new std::string;
  return *folder;
}

bool Fail(StepContext& ctx, std::string why) {
  ctx.error = std::move(why);
  return false;
}

std::string Hex(Rgba8 c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Six hex digits, rrggbb (a '#' in front only in quotes: it starts a comment).
bool ParseColor(std::string word, Rgba8& c) {
  if (!word.empty() && word[0] == '#') word.erase(0, 1);
  // The digits are checked first because %2x alone would also take blanks, a sign or "0x".
  // "ff8000" gives 255, 128, 0.
  if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  unsigned r = 0, g = 0, b = 0;
  if (std::sscanf(word.c_str(), "%2x%2x%2x", &r, &g, &b) != 3) return false;
  c = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
  return true;
}

void Register() {
  RegisterStep("screenshot", "screenshot <name>   draws the next frame for real (one frame runs) and, with\n"
               "    --screenshots DIR, writes it with the modules' faces below as DIR/<name>.png", [](StepContext& ctx) {
    // A quoted "" counts as a word, so the empty name needs its own check.
    if (ctx.args.size() != 1 || ctx.args[0].empty()) return Fail(ctx, "usage: screenshot <name>");
    if (!RequirePlugin(ctx)) return false;
    // Rendering comes before the folder check, so that expect pixel has a frame even when no file
    // is wanted.
    const Frame frame = RenderFrame();
    std::string why;
    if (frame.Empty()) {
      // Called only for the reason it puts in why. The step still holds without OpenGL, so a
      // scenario can run on such a machine.
      RenderingAvailable(&why);
      *ctx.out << "      no picture: no OpenGL (" << why << ")\n";
      return true;
    }
    if (Folder().empty()) {
      *ctx.out << "      drawn (no file: xpov-sim --screenshots DIR writes one)\n";
      return true;
    }
    std::string name = ctx.args[0];
    // The length test comes first, as size() - 4 would wrap for a shorter name and compare would
    // throw. "panel" becomes "panel.png"; "panel.png" stays.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) name += ".png";
    const std::string path = (std::filesystem::path(Folder()) / name).string();
    std::error_code ec;
    // A name may hold folders: "day/panel" needs DIR/day. With ec this call does not throw, and it
    // is left to WriteScreenshot to report a failure.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!WriteScreenshot(path, why)) return Fail(ctx, why);
    *ctx.out << "      screenshot " << path << "\n";
    return true;
  });
  RegisterStep("expect pixel", "expect pixel <x> <y> <rrggbb> [<tolerance>]   (in the last frame a screenshot\n"
               "    step drew; x, y from the bottom left as X-Plane counts; colour in hex)", [](StepContext& ctx) {
    long x = 0, y = 0, tolerance = 0;
    Rgba8 want{};
    if (ctx.args.size() < 3 || ctx.args.size() > 4) return Fail(ctx, "usage: expect pixel <x> <y> <rrggbb> [<tolerance>]");
    // ParseInt sets ctx.error itself. It reads in base 0, so "0x10" is 16 and "010" is 8.
    if (!ParseInt(ctx, ctx.args[0], x) || !ParseInt(ctx, ctx.args[1], y)) return false;
    if (!ParseColor(ctx.args[2], want)) return Fail(ctx, "expected a colour rrggbb (hex), not '" + ctx.args[2] + "'");
    if (ctx.args.size() == 4 && !ParseInt(ctx, ctx.args[3], tolerance)) return false;
    const Frame frame = LastRenderedFrame();
    if (frame.Empty()) {
      std::string why;
      return Fail(ctx, RenderingAvailable(&why) ? "no frame was drawn yet (a screenshot step draws one)"
                                                : "no frame can be drawn: no OpenGL (" + why + ")");
    }
    const Rgba8 seen = frame.At(static_cast<int>(x), static_cast<int>(y));
    // Each channel is compared by itself, alpha not at all. With tolerance 2, 82807e matches
    // 808080 (differences 2, 0, -2), while 838080 does not.
    auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    if (near(seen.r, want.r) && near(seen.g, want.g) && near(seen.b, want.b)) return true;
    return Fail(ctx, "expected " + Hex(want) + " at " + ctx.args[0] + "," + ctx.args[1] + ", saw " + Hex(seen));
  });
}

// Its initialiser runs Register before main, which is what makes the steps known to the parser and
// to --help.
const bool registered = (Register(), true);

}  // namespace

void SetScreenshotFolder(const std::string& folder) { Folder() = folder; }
const std::string& ScreenshotFolder() { return Folder(); }

}  // namespace xpsim
