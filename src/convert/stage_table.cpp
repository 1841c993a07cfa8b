// The stages of the extensions that work inside the conversion pass, in the order they act.
#include "convert/stage_table.h"

#include "convert/conv_xm.h"

std::unique_ptr<ConvStage> makeVelocityCurveStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeSustainPedalStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeExactTempoStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeBendRangeStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeReleaseTailsStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeTailChannelsStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeNoteDelayStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeLoopPointsStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeDrumKitsStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeDrumPartsStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeFoldHighNotesStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeDefaultProgramStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeUnusedInstrumentsStage(ConvXM& conv, StageClock& clock);
std::unique_ptr<ConvStage> makeUnusedSamplesStage(ConvXM& conv, StageClock& clock);

namespace {
template <Ext E>
bool extensionOn(const ConvXM& conv) {
  return conv.midi.extensions().on(E);
}

const StageRow kStages[] = {
    {extensionOn<Ext::VelocityCurve>, makeVelocityCurveStage},
    {extensionOn<Ext::SustainPedal>, makeSustainPedalStage},
    {extensionOn<Ext::ExactTempo>, makeExactTempoStage},
    {extensionOn<Ext::BendRange>, makeBendRangeStage},
    {extensionOn<Ext::ReleaseTails>, makeReleaseTailsStage},
    {extensionOn<Ext::TailChannels>, makeTailChannelsStage},
    {extensionOn<Ext::NoteDelay>, makeNoteDelayStage},
    // The game-music stages follow the converter's own switches, which tests set directly.
    {[](const ConvXM& c) { return c.game.loopPoints; }, makeLoopPointsStage},
    // A kit the song picks plays before kit 0's parts are asked.
    {[](const ConvXM& c) { return c.game.drumKits; }, makeDrumKitsStage},
    {[](const ConvXM& c) { return c.game.drumParts; }, makeDrumPartsStage},
    {[](const ConvXM& c) { return c.game.foldHighNotes; }, makeFoldHighNotesStage},
    {extensionOn<Ext::DefaultProgram>, makeDefaultProgramStage},
    // Last: they look at the patterns as the other stages have left them.
    {extensionOn<Ext::UnusedInstruments>, makeUnusedInstrumentsStage},
    // After it: the notes it finds are filed under the instrument numbers the module keeps.
    {extensionOn<Ext::UnusedSamples>, makeUnusedSamplesStage},
};
}  // namespace

std::span<const StageRow> stageTable() { return kStages; }

GameMusicSetup gameMusicSetupOf(const Extensions& x) {
  GameMusicSetup game;
  game.loopPoints = x.on(Ext::LoopPoints);
  game.drumParts = x.on(Ext::DrumParts);
  game.foldHighNotes = x.on(Ext::FoldHighNotes);
  game.drumKits = x.on(Ext::DrumKits);
  return game;
}
