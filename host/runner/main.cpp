// xpov-sim: runs scenario scripts against XPOV.xpl in the simulated X-Plane.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "xpsim/scenario.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

#ifndef XPSIM_DEFAULT_PLUGIN
// Taken when neither the build defines the macro nor --plugin is given. The path is relative, so
// it resolves against the directory xpov-sim is started from. It must stay a string literal,
// because Usage joins it to the neighbouring literals.
#define XPSIM_DEFAULT_PLUGIN "build/XPOV/lin_x64/XPOV.xpl"
#endif

namespace {

// Goes to standard output for --help, and to standard error when no scenario was named. The step
// list comes from RegisteredSteps(), so a newly registered step shows up without a change here.
void Usage(std::ostream& out) {
  out << "usage: xpov-sim [--narrate] [--plugin PATH] [--profile xp12|xp11|legacy] [--version N]\n"
         "                [--no-vbus] [--keep-root] [--repeat N] [--screenshots DIR] scenario.scn...\n"
         "\n"
         "Runs each scenario in a fresh simulated X-Plane with the plugin installed in a\n"
         "temporary X-Plane folder. Exit status 0 when every expectation held.\n"
         "\n"
         "  --narrate      tell each step and what the host saw (menus, windows, drawn text,\n"
         "                log lines, dataref writes, key strokes, command buttons)\n"
         "  --plugin PATH  the XPOV.xpl to load (default: " XPSIM_DEFAULT_PLUGIN ")\n"
         "  --profile P    dataref set to start with (default xp12)\n"
         "  --version N    X-Plane version reported to the plugin (default: the profile's,\n"
         "                12100 for xp12, 11550 for xp11 and legacy)\n"
         "  --no-vbus      do not offer the virtual HID bus (also XPOV_SIM_NO_VBUS=1)\n"
         "  --keep-root    keep the temporary X-Plane folders (also XPSIM_KEEP_ROOT=1)\n"
         "  --repeat N     run every repeat block N times instead of its own count\n"
         "  --screenshots DIR  write each screenshot step's picture as DIR/<name>.png (also\n"
         "                XPOV_SIM_SCREENSHOTS=DIR; made if missing). Without it a screenshot\n"
         "                step still draws its frame (for expect pixel) but writes no file.\n"
         "                Frames are drawn with OpenGL (EGL, Mesa) only at screenshot steps;\n"
         "                without OpenGL the host says so once and only records.\n"
         "\n"
         "Scenario format: one step per line, '#' starts a comment, \"quotes\" keep blanks\n"
         "(escapes \\n \\t \\\" \\\\). A step ending in <<TAG takes the next lines up to a line\n"
         "TAG as its last word. The plugin is loaded, started and enabled by the first step\n"
         "that needs it, unless the scenario does so itself. Every step of a file is checked\n"
         "before any runs (unit names, models, numbers, units of time, how many words); a\n"
         "file with errors is told every one and runs nothing.\n"
         "\n"
         "  repeat <n> ... end   runs the steps between n times (blocks nest); the first\n"
         "                failure in it ends the repeat and names the cycle\n"
         "\n"
         "Steps:\n";
  for (const xpsim::StepInfo& s : xpsim::RegisteredSteps()) {
    std::string usage = s.usage;
    // Indents the continuation lines of a usage text. Each newline grows to three characters, and
    // moving on by three keeps the search from finding the same newline again: in "a\nb" the
    // newline at 1 is replaced and the search resumes at 4, on the "b".
    size_t at = 0;
    while ((at = usage.find('\n', at)) != std::string::npos) usage.replace(at, 1, "\n  "), at += 3;
    out << "  " << usage << "\n";
  }
}

}  // namespace

// Reads the environment first, then the options from left to right, and runs nothing until all of
// them are accepted. Returns 0 when every file passed, 1 when expectations failed, and 2 for a bad
// command line or a file whose run reported a negative count.
int main(int argc, char** argv) {
  bool narrate = false;
  bool vbus = true;
  std::string plugin = XPSIM_DEFAULT_PLUGIN;
  std::string profile = "xp12";
  int version = 0;
  std::vector<std::string> files;
  // Unset, empty and "0" leave the bus offered; other values, such as "1" or "no", withdraw it. No
  // option turns it back on.
  if (const char* env = std::getenv("XPOV_SIM_NO_VBUS")) vbus = !(*env && std::strcmp(env, "0") != 0);
  if (const char* env = std::getenv("XPOV_SIM_SCREENSHOTS")) xpsim::SetScreenshotFolder(env);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own index, so the value is not read again as an option or a file. The
    // next word is taken whatever it looks like: "--plugin --narrate" makes "--narrate" the path.
    auto value = [&](const char* flag) -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "xpov-sim: " << flag << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(std::cout);
      return 0;
    } else if (a == "--narrate") {
      narrate = true;
    } else if (a == "--plugin") {
      plugin = value("--plugin");
    } else if (a == "--profile") {
      profile = value("--profile");
    } else if (a == "--version") {
      char* end = nullptr;
      const char* v = value("--version");
      version = static_cast<int>(std::strtol(v, &end, 10));
      // The first test catches an empty value, where strtol also leaves end on the terminator; the
      // second catches trailing characters, as in "12x".
      if (!*v || *end || version <= 0) {
        std::cerr << "xpov-sim: --version needs a positive number, not '" << v << "'\n";
        return 2;
      }
    } else if (a == "--repeat") {
      char* end = nullptr;
      const char* v = value("--repeat");
      const long n = std::strtol(v, &end, 10);
      if (!*v || *end || n <= 0) {
        std::cerr << "xpov-sim: --repeat needs a positive number, not '" << v << "'\n";
        return 2;
      }
      xpsim::SetRepeatCount(n);
    } else if (a == "--no-vbus") {
      vbus = false;
    } else if (a == "--screenshots") {
      xpsim::SetScreenshotFolder(value("--screenshots"));
    } else if (a == "--keep-root") {
      xpsim::KeepRoots(true);
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" ends here too. A scenario whose name starts with a dash has to be given as
      // "./-name.scn".
      std::cerr << "xpov-sim: unknown option " << a << " (see --help)\n";
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    Usage(std::cerr);
    return 2;
  }
  const std::vector<std::string> profiles = xpsim::Profiles();
  bool known = false;
  for (const std::string& p : profiles) known |= p == profile;
  if (!known) {
    std::cerr << "xpov-sim: unknown profile '" << profile << "' (xp12, xp11 or legacy)\n";
    return 2;
  }
  xpsim::SetVirtualBusOffered(vbus);
  xpsim::SetPluginPath(plugin);
  // Version is still 0 here only when --version was absent, since the option refuses 0, so 0 can
  // stand for the profile's own version.
  xpsim::SetScenarioDefaults(profile, version);

  int status = 0;
  for (const std::string& f : files) {
    // Every file starts with no module plugged in, as it starts with a fresh X-Plane.
    xpsim::ResetBus();
    // ResetBus offers the bus again, so without this call --no-vbus would be lost before the first
    // file ran.
    xpsim::SetVirtualBusOffered(vbus);
    int failures = xpsim::RunScenarioFile(f, std::cout, narrate);
    // A failing file does not stop the later ones, and 2 outranks 1: results of 3, -1 and 2 give
    // status 1, then 2, and it stays 2.
    if (failures < 0) status = 2;
    else if (failures > 0 && status == 0) status = 1;
  }
  std::cout.flush();
  return status;
}
