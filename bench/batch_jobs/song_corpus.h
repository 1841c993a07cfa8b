// A corpus of real MIDI songs from Debian packages: the OpenMSX songs of openttd-openmsx and
// the MIDI lumps of Freedoom's WAD files, each also in variants of its time division (the
// division and every delta time multiplied alike: the same music on other tick grids).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using SongBytes = std::vector<uint8_t>;

// The songs found on this machine (empty when neither package is installed).
std::vector<SongBytes> debianSongs();

// The song with its division and delta times multiplied by factor; empty when the division
// would not fit its 15 bits or the file is no MIDI file this can read.
SongBytes withDivisionTimes(const SongBytes& song, uint32_t factor);

// Writes at least `count` files (songs and their variants) into the folder: answers how many.
int writeCorpus(const std::string& folder, int count);
