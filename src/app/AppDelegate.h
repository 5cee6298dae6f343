// The application's entry: the launch sequence and the scene connection. Main thread only.
//
// Launch, in order: "ev" stored as true; the analytics reporter and the attestation provider configured
// with one call; the older client's two host look-ups; the generation client's host look-up; the
// connectivity monitor started. When the scene connects, both look-ups run a second time, so every cold
// start issues two look-ups per directory and the last answer wins.
#pragma once

namespace app {

class AppDelegate {
public:
    // Runs the launch sequence; answers true.
    static bool didFinishLaunching();
    // The event loop has ended (the window closed, or a termination signal): an art the library already
    // keeps goes on disk once more with the framing and adjustments it has now.
    static void willTerminate();
};

class SceneDelegate {
public:
    // The scene's window is up: look the hosts up again.
    static void willConnect();
};

} // namespace app
