/*
 * Turns a unit's settings section into a UnitConfiguration and hands it to that unit's controller.
 * The model's row drives the reading: it lists the function and number keys with their defaults,
 * and the results are stored in the row's order. ReadUnitConfiguration and LoadUnitConfiguration
 * each have a form that opens a SettingsFile and passes it to a second form, so a whole load can
 * share one. A load explains the section, reads it, configures the controller and then marks it
 * configured.
 */
#include "controllers/unit_config.h"

#include <cstdio>
#include <cstring>

#include "base/guard.h"
#include "bindings/catalogue.h"
#include "bindings/radio_families.h"
#include "controllers/collections.h"
#include "controllers/unit_config_check.h"
#include "settings/profiles.h"
#include "settings/store.h"
#include "settings/unit_settings.h"

namespace xpov {

// Values are stored by position, so the name is searched in the model's row and its index picks
// the value. An unfilled configuration has numberCount 0 and answers 0 for any name.
float UnitConfiguration::Number(const char* name) const {
  const ControllerModel* row = FindControllerModel(modelCode);
  if (row == nullptr) return 0.0f;
  for (int i = 0; i < row->numberCount && i < numberCount; ++i)
    if (strcmp(row->numbers[i].name, name) == 0) return numbers[i];
  return 0.0f;
}

namespace {

int ReadFunction(const SettingsFile::Section& section, char key, char* valueOut,
                 const char* defaultValue) {
  // valueOut keeps the raw text beside the returned id: ReadUnitConfiguration still looks for
  // radio and custom targets in it.
  ReadFunctionKey(section, key, valueOut, defaultValue);
  return lookupFunctionId(valueOut);
}

}  // namespace

int ReadUnitFunction(int unitIndex, int modelCode, char key, char* valueOut,
                     const char* defaultValue) {
  char section[32];
  // Without a section name there is no key to read, so the default is copied out and looked up as
  // if it had been read.
  if (!UnitSectionName(modelCode, unitIndex, section, sizeof section)) {
    snprintf(valueOut, kSettingValueSize, "%s", defaultValue);
    return lookupFunctionId(valueOut);
  }
  const SettingsFile file(LayersInForce());
  return ReadFunction(file.Find(section), key, valueOut, defaultValue);
}

bool ReadUnitConfiguration(int modelCode, int unitIndex, UnitConfiguration* out) {
  if (FindControllerModel(modelCode) == nullptr) return false;
  const SettingsFile file(LayersInForce());
  return ReadUnitConfiguration(file, modelCode, unitIndex, out);
}

bool ReadUnitConfiguration(const SettingsFile& file, int modelCode, int unitIndex,
                           UnitConfiguration* out) {
  const ControllerModel* row = FindControllerModel(modelCode);
  // An unknown code leaves *out untouched; any other starts from a cleared configuration.
  if (row == nullptr) return false;
  *out = UnitConfiguration{};
  out->modelCode = modelCode;
  out->unitIndex = unitIndex;
  char section[32];
  UnitSectionName(modelCode, unitIndex, section, sizeof section);
  const SettingsFile::Section keys = file.Find(section);
  char value[kSettingValueSize];
  for (int i = 0; i < row->keyCount && i < kMaxUnitKeys; ++i) {
    const UnitKey& k = row->keys[i];
    UnitAssignment& a = out->assignments[out->assignmentCount++];
    a.key = k.key;
    a.functionId = ReadFunction(keys, k.key, value, k.defaultValue);
    // Under ParsedSelf the target starts as this very unit, under the other rules as -1.
    // ParseRadioTarget gets both fields by pointer and can replace them, so it has to run after
    // these two lines.
    a.targetUnit = k.radio == RadioTargetRule::ParsedSelf ? unitIndex : -1;
    a.targetModel = k.radio == RadioTargetRule::ParsedSelf ? radioModelOf(modelCode) : -1;
    if (k.radio != RadioTargetRule::None) ParseRadioTarget(value, &a.targetModel, &a.targetUnit);
    // Custom targets before the catalogue: their names may hold a catalogue alias.
    if (isCustomValue(value)) {
      // Replaces whatever id the catalogue lookup gave for the same text.
      a.functionId = NADA;
      snprintf(a.custom, sizeof a.custom, "%s", value);
    }
  }
  for (int i = 0; i < row->numberCount && i < kMaxNumberKeys; ++i) {
    const NumberKey& n = row->numbers[i];
    // Index i must stay the same here and in the row, as Number() pairs the two; a skipped key
    // would shift all later values.
    out->numbers[out->numberCount++] =
        ReadNumberKey(keys, n.name, n.defaultValue, n.whole, n.min, n.max);
  }
  return true;
}

void LoadUnitConfiguration(int modelCode, int unitIndex) {
  if (FindController(modelCode, unitIndex) == nullptr) return;
  const SettingsFile file(LayersInForce());
  LoadUnitConfiguration(file, modelCode, unitIndex);
}

void LoadUnitConfiguration(const SettingsFile& file, int modelCode, int unitIndex) {
  ModuleController* controller = FindController(modelCode, unitIndex);
  if (controller == nullptr) return;
  // Said before the trace of its reads; a failure to explain never stops the load.
  Guarded("explaining a unit's settings", [&] { ExplainUnitSection(file, modelCode, unitIndex); });
  UnitConfiguration config;
  // Nothing has reached the controller yet, so a failed read leaves its settings as they were.
  if (!ReadUnitConfiguration(file, modelCode, unitIndex, &config)) return;
  controller->Configure(config);
  controller->markConfigured();
}

void LoadAllUnits() {
  // Each file is read once for all of them.
  const SettingsFile file(LayersInForce());
  LogProfileInForce(file);
  // Sections no unit reads are judged at each whole load; a unit's keys at each load of it.
  Guarded("explaining the settings", [&] { ExplainSections(file); });
  const ControllerModel* rows = ControllerModels();
  const int count = ControllerModelCount();
  // Ranks run from 1 to the number of models, and rows sharing a rank load in table order: ranks
  // 2, 1, 2 load rows 1, 0, 2. A row ranked outside that range would not be loaded.
  for (int rank = 1; rank <= count; ++rank) {
    for (int r = 0; r < count; ++r) {
      if (rows[r].loadRank != rank) continue;
      const int n = ControllerCount(rows[r].code);
      for (int unit = 0; unit < n; ++unit) {
        // A unit whose section cannot be applied stays as it was; the others still load.
        Guarded("loading a unit's settings",
                [&] { LoadUnitConfiguration(file, rows[r].code, unit); });
      }
    }
  }
}

}  // namespace xpov
