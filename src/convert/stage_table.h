// The table of the converter's stages: for each extension that works inside the pass, when it is
// on and how its stage is made. Adding a stage is one row here and its own file.
#pragma once

#include <memory>
#include <span>

#include "convert/conv_stage.h"
#include "convert/game_music.h"
#include "core/extensions.h"

struct StageRow {
  bool (*on)(const ConvXM& conv);
  std::unique_ptr<ConvStage> (*make)(ConvXM& conv, StageClock& clock);
};

// In the order the stages see each event and hook: an earlier stage acts first.
std::span<const StageRow> stageTable();

// The switches of the game-music stages as the reader's extensions set them (the run fills in
// the files they name; tests may set them directly).
GameMusicSetup gameMusicSetupOf(const Extensions& x);
