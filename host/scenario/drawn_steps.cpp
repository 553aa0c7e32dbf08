// Steps that act on what was drawn: a click on a text the last frame showed, so that a
// scenario picks a popup button or a menu item by the words a user reads.
#include "xpsim/scenario.h"
#include "xpsim/sim.h"

namespace xpsim {
namespace {

// Inside the glyphs' cell: text is drawn from its baseline up.
constexpr int kIntoTextX = 1;
constexpr int kIntoTextY = 4;

std::string Shown() {
  std::string s;
  for (const DrawnText& t : DrawnTexts()) s += (s.empty() ? "\"" : ", \"") + t.text + "\"";
  return s.empty() ? "no text" : s;
}

void Register() {
  RegisterStep("click drawn", "click drawn <text>   mouse down and up on the text drawn last in the last frame that is exactly <text>",
               [](StepContext& ctx) {
                 if (ctx.args.size() != 1) {
                   ctx.error = "wrong number of words after the step (see xpov-sim --help)";
                   return false;
                 }
                 if (!RequirePlugin(ctx)) return false;
                 const std::vector<DrawnText> texts = DrawnTexts();
                 // The last drawn lies on top.
                 for (auto t = texts.rbegin(); t != texts.rend(); ++t) {
                   if (t->text != ctx.args[0]) continue;
                   const int x = t->x + kIntoTextX, y = t->y + kIntoTextY;
                   MouseDown(x, y);
                   MouseUp(x, y);
                   *ctx.out << "      clicked at " << x << "," << y << "\n";
                   return true;
                 }
                 ctx.error = "expected text \"" + ctx.args[0] + "\" drawn in the last frame to click, saw " + Shown();
                 return false;
               });

  RegisterStep("expect box", "expect box <left> <top> <right> <bottom>   (a translucent dark box drawn in the last frame)",
               [](StepContext& ctx) {
                 long want[4] = {};
                 if (ctx.args.size() != 4) {
                   ctx.error = "wrong number of words after the step (see xpov-sim --help)";
                   return false;
                 }
                 for (int i = 0; i < 4; ++i)
                   if (!ParseInt(ctx, ctx.args[i], want[i])) return false;
                 if (!RequirePlugin(ctx)) return false;
                 std::string seen;
                 for (const DrawnBox& b : DrawnBoxes()) {
                   if (b.left == want[0] && b.top == want[1] && b.right == want[2] && b.bottom == want[3]) return true;
                   seen += (seen.empty() ? "" : ", ") + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
                           std::to_string(b.right) + " " + std::to_string(b.bottom);
                 }
                 ctx.error = "expected a dark box " + ctx.args[0] + " " + ctx.args[1] + " " + ctx.args[2] + " " +
                             ctx.args[3] + ", saw " + (seen.empty() ? "none" : seen);
                 return false;
               });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace xpsim
