#pragma once

// Where a token's PIN comes from. The engine never reads a PIN itself: the
// window asks in a dialog of its own, the command line from the terminal or a
// file descriptor, and each installs its source here. A PIN lives in a
// TokenPin, whose bytes are wiped when it goes away, and only for the one
// login it serves.

#include <functional>
#include <memory>
#include <string>

namespace PxaUtils {

// A PIN in memory: room is reserved up front, so filling it never leaves a
// moved copy behind, and the bytes are wiped on destruction.
class TokenPin {
public:
    static constexpr size_t MaxLength = 256;

    TokenPin();
    ~TokenPin();
    TokenPin(const TokenPin&) = delete;
    TokenPin& operator=(const TokenPin&) = delete;

    // Appends one byte; false (and nothing appended) past MaxLength.
    bool append(char c);
    void clear();
    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] bool empty() const { return m_text.empty(); }

private:
    std::string m_text;
};

// What a PIN prompt shows: the token and what its flags say about the tries
// that are left.
struct TokenPinRequest {
    std::string label;       // the token's label
    bool fewTriesLeft = false; // the token counted a wrong PIN recently
    bool finalTry = false;     // a wrong PIN now blocks it
};

class TokenPinSource {
public:
    enum class Result {
        Given,       // `pin` holds the PIN
        Cancelled,   // the user declined
        Unavailable, // no way to ask (no terminal, no window)
    };

    virtual ~TokenPinSource();

    // Asks for the PIN of the token `request` describes.
    [[nodiscard]] virtual Result pin(const TokenPinRequest& request, TokenPin& pin) = 0;
    // A reader with its own PIN pad is about to take the PIN (the login call
    // that follows returns once it was entered there); `finished` is called
    // after that login, whatever its outcome.
    virtual void pinPadStarted(const std::string& label);
    virtual void pinPadFinished();
    // The token `label` is not there: waits for it to be inserted, asking
    // `present` now and then, and answers true once it says so, false when
    // the user gives up. The default does not wait (the command line fails
    // with the text that asks to insert it).
    [[nodiscard]] virtual bool waitForToken(const std::string& label, const std::function<bool()>& present);

    // The source the process uses; none until one is installed.
    static void install(std::shared_ptr<TokenPinSource> source);
    [[nodiscard]] static std::shared_ptr<TokenPinSource> installed();
};

} // namespace PxaUtils
