// The web page's keys give the planner the same console bytes as the same
// keys in the SDL window: each key of the page against the SDL event of that
// key, translated by the window backend itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sdlwindow.h"
#include "platform/webkeys.h"

namespace zwr {

namespace {

std::vector<uint8_t> webBytes(int key, uint32_t codePoint) {
    uint8_t out[8];
    int n = webKeyBytes(key, codePoint, out, (int)sizeof out);
    return std::vector<uint8_t>(out, out + n);
}

std::vector<uint8_t> sdlBytes(const SDL_Event& event) {
    uint8_t out[8];
    int n = sdlTranslateEvent(&event, out, (int)sizeof out);
    return n < 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(out, out + n);
}

SDL_Event keyDown(SDL_Keycode sym) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event textInput(const char* utf8) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

TEST(WebKeys, NamedKeysGiveTheWindowsBytes) {
    const struct {
        int key;
        SDL_Keycode sym;
    } cases[] = {
        {webKeyEnter, SDLK_RETURN},        {webKeyTab, SDLK_TAB},       {webKeyEscape, SDLK_ESCAPE},
        {webKeyBackspace, SDLK_BACKSPACE}, {webKeyF7, SDLK_F7},         {webKeyUp, SDLK_UP},
        {webKeyDown, SDLK_DOWN},           {webKeyPageUp, SDLK_PAGEUP}, {webKeyPageDown, SDLK_PAGEDOWN},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> want = sdlBytes(keyDown(c.sym));
        EXPECT_FALSE(want.empty()) << "key " << c.key;
        EXPECT_EQ(webBytes(c.key, 0), want) << "key " << c.key;
    }
    EXPECT_EQ(webBytes(webKeyEnter, 0), sdlBytes(keyDown(SDLK_KP_ENTER)));
}

TEST(WebKeys, TypedCharactersGiveTheWindowsBytes) {
    // Letters with and without accents, CP437's symbols, a character CP437
    // lacks, a control character and the display symbols of the low codes.
    const char* texts[] = {"a", "Z", "0", " ", "<", "~", "ë", "é", "Ü", "ç",    "È",  "Ĳ",
                           "Œ", "ß", "£", "½", "€", "ł", "☺", "⌂", "→", "\x7f", "\t", "═"};
    for (const char* text : texts) {
        uint32_t codePoint = 0;
        SDL_Event e = textInput(text);
        // The page hands over one code point per key.
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        if (s[0] < 0x80)
            codePoint = s[0];
        else if (s[0] < 0xE0)
            codePoint = (s[0] & 0x1F) << 6 | (s[1] & 0x3F);
        else
            codePoint = (s[0] & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
        EXPECT_EQ(webBytes(webKeyText, codePoint), sdlBytes(e)) << text;
    }
    EXPECT_EQ(webBytes(webKeyText, 0xEB), (std::vector<uint8_t>{0x89}));  // ë
}

TEST(WebKeys, ExtendedKeysNeedRoomForBothBytes) {
    uint8_t out[2] = {0xEE, 0xEE};
    EXPECT_EQ(webKeyBytes(webKeyF7, 0, out, 1), 0);
    EXPECT_EQ(out[0], 0xEE);
    // So does a character typed as two letters.
    EXPECT_EQ(webKeyBytes(webKeyText, 0x0132, out, 1), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(webKeyBytes(webKeyText, 0x0132, out, 2), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{'I', 'J'}));
    // A surrogate is no character.
    EXPECT_EQ(webKeyBytes(webKeyText, 0xD800, out, 2), 0);
    EXPECT_EQ(webKeyBytes(webKeyEnter, 0, out, 0), 0);
    EXPECT_EQ(webKeyBytes(42, 'a', out, 2), 0);  // a key the backend does not know
}

}  // namespace

}  // namespace zwr
