#pragma once

// The main window's one big button changes its meaning with the work: it
// encrypts the gathered files, decrypts the opened package, or stops the
// running operation. The window's texts and the screen reader's name and
// description follow the mode.
enum class EncryptButtonMode { Encrypt, Decrypt, Cancel };
