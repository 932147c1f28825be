#pragma once

// GLib's own connection to the session bus (the one libsecret uses) ends the
// process when the bus goes away. A test that runs a private bus and lets
// the keyring module use it calls this before the bus stops.
void keepProcessWhenGioSessionBusCloses();
