#pragma once
// Decoders are made without exec, by forking: a confined program may not execute anything, and
// forking the running window (many threads, Qt, X) would copy locks held by other threads. So
// the program forks this small server first, while it still has one thread; the server clears
// its environment, keeps no descriptor but its channel, and forks a decoder whenever asked.
//
// A decoder is the server's child and dies with it (and the server with the program); it lives
// in the program's Landlock domain and nests its own inside, so the program may signal it.

#include "ProxyEnvironment.h"

#include <string>
#include <utility>
#include <vector>

namespace zentavi::decoder {

// What a decoder is started with, read from the program's environment before it is cleared.
struct DecoderStartSettings {
    bool unconfined = false;  // ZENTAVI_UNCONFINED=1
    bool renderNodes = false; // the machine has /dev/dri/renderD*: hardware decoding
    int landlockAbiCap = 0;   // ZENTAVI_LANDLOCK_ABI
    ProxyEnvironment proxy;   // http_proxy and the like: kept for the decoders
    std::string testLibrary;  // ZENTAVI_DECODER_TEST_LIBRARY: loaded by tests only
    // For that library only: HOME, the ZENTAVI_STANDIN_* variables and the program's pid.
    std::vector<std::pair<std::string, std::string>> testVariables;
};

// Forks the server; returns the program's end of its channel, or -1. Call while the program has
// one thread.
int startForkServer();

// Program side, without waiting: asks for a decoder. Its reply (receiveDecoder) carries the
// program's end of the decoder's channel and a pidfd of the decoder.
bool requestDecoder(int server);
// Program side: asks for a guide reader (GuideReaderMain.h) on `channel`, the reader's end of a
// SOCK_SEQPACKET pair the program made (not taken); no reply comes.
bool requestGuideReader(int server, int channel);
// False when no reply is waiting or the server is gone (`gone` tells which).
bool receiveDecoder(int server, int &channel, int &pidfd, bool &gone);

} // namespace zentavi::decoder
