// Keyboard reader and the place-name entry field with its completion list.
//
// The list shows ten place names below the entry fields (text rows 7 to 16,
// columns 6 to 33) and always starts at the first name that begins with the
// typed text. It is refilled only when that first match changes; moving the
// highlight redraws two rows, and moving the list by one name scrolls the
// text window and redraws two rows.
#include "panel/entryfield.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "names/nameindex.h"
#include "panel/textout.h"
#include "platform/keyboard.h"
#include "screen/graphics.h"
#include "screen/layout.h"

namespace zwr {

bool listOpen = false;
int16_t listRect[4] = {0, 0, 0, 0};
Ordinal listRows[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int16_t selectedRow = 0;
Ordinal lastOrdinal = -1;
Ordinal listCursor = 0;
Ordinal lastListedOrdinal = -1;

namespace {

constexpr int16_t listTopRow = 7;
constexpr int16_t listColumn = 6;
constexpr int16_t listNameWidth = 26;

// The keys typed into a field: the ASCII characters 32 to 125 (the tilde
// starts the hidden names, 127 is no character) and every byte of CP437's
// upper half, the accented letters of the names ("\x89" e-diaeresis in
// "Tweede Exlo\x89rmond") and any other sign a name may hold. Such a byte
// that no name holds is refused by the matching like any other character.
bool isTypedCharacter(int16_t key) {
    return (key >= 32 && key <= 125) || (key >= 128 && key <= 255);
}
// Letters for the case rules are the ASCII letters only: a byte from 128 up
// (a negative char here) is neither, so no accented letter is ever shifted
// by 32 into another character.
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Bounded copy: at most size - 1 characters and the terminator.
// A longer text is cut.
void copyText(char* to, size_t size, const char* from) {
    if (size == 0)
        return;
    size_t i = 0;
    if (from != nullptr)
        for (; i + 1 < size && from[i] != '\0'; i++)
            to[i] = from[i];
    to[i] = '\0';
}

void drawListRowText(int16_t i, int16_t attribute, const char* name) {
    printAt(listColumn, static_cast<int16_t>(listTopRow + i), attribute, " %-*.*s ", listNameWidth,
            listNameWidth, name != nullptr ? name : "");
}

// A row holds a name when it has an ordinal and that ordinal has a name.
bool rowHoldsName(int16_t i) {
    if (i < 0 || i > 9 || listRows[i] == -1)
        return false;
    return placeNameByOrdinal(listRows[i]) != nullptr;
}

// Past the names the fills stop at (the extra names run on beyond
// lastOrdinal), an ordinal without a name is the end of the list.
bool pastTheNames(Ordinal ordinal) {
    return ordinal > lastOrdinal && placeNameByOrdinal(ordinal) == nullptr;
}

void clearListInside() {
    setColor(screenLayout.backgroundColor);
    rectangle(true, listRect[0], listRect[1], static_cast<int16_t>(listRect[2] - 1),
              static_cast<int16_t>(listRect[3] - 1));
}

void moveHighlight(int16_t to) {
    drawListRow(selectedRow, screenLayout.panelAttr);
    selectedRow = to;
    drawListRow(selectedRow, screenLayout.highlightAttr);
}

}  // namespace

namespace {

InputEndedHandler inputEndedHandler = nullptr;

// One byte of the keyboard; the end of its input goes to the handler.
uint8_t nextByte() {
    const int byte = keyboardReadByte();
    if (byte != keyboardInputEnded)
        return static_cast<uint8_t>(byte);
    if (inputEndedHandler)
        inputEndedHandler(keyboardEndReason());
    std::fprintf(stderr, "zwr: the keyboard input ended and nothing handles it\n");
    std::abort();
}

}  // namespace

void setInputEndedHandler(InputEndedHandler handler) {
    inputEndedHandler = handler;
}

int16_t readKey() {
    const uint8_t first = nextByte();
    if (first != 0)
        return first;
    const uint8_t scan = nextByte();
    return static_cast<int16_t>(256 + scan);
}

void clearListRows() {
    for (Ordinal& row : listRows)
        row = -1;
}

void drawListRow(int16_t i, int16_t attribute) {
    if (i < 0 || i > 9)
        return;
    drawListRowText(i, attribute, placeNameByOrdinal(listRows[i]));
}

void openList() {
    if (!listOpen) {
        listOpen = true;
        listRect[0] = static_cast<int16_t>(6 * screenLayout.cellWidth);
        listRect[1] = static_cast<int16_t>(7 * screenLayout.cellHeight);
        listRect[2] = static_cast<int16_t>(34 * screenLayout.cellWidth);
        listRect[3] = static_cast<int16_t>(17 * screenLayout.cellHeight);
        setColor(screenLayout.frameColor);
        rectangle(false, static_cast<int16_t>(listRect[0] - 1), static_cast<int16_t>(listRect[1] - 1),
                  listRect[2], listRect[3]);
        // Names from the first "~" name on are never offered.
        const Ordinal tilde = placeOrdinalOfText("~");
        lastOrdinal = tilde != -1 ? tilde - 1 : placeNameCount() - 1;
    }
    selectedRow = 0;
    fillListDown();
}

void closeList() {
    if (!listOpen)
        return;
    listOpen = false;
    setColor(screenLayout.backgroundColor);
    rectangle(true, static_cast<int16_t>(listRect[0] - 1), static_cast<int16_t>(listRect[1] - 1), listRect[2],
              listRect[3]);
}

void fillListDown() {
    clearListInside();
    clearListRows();
    for (int16_t i = 0; i < 10; i++) {
        const char* name = placeNameByOrdinal(listCursor);
        if (i > 0 && name == nullptr && listCursor > lastOrdinal) {
            // Ran past the last name: the previous row is the end.
            listCursor--;
            if (selectedRow > i - 1)
                selectedRow = static_cast<int16_t>(i - 1);
            break;
        }
        listRows[i] = listCursor;
        drawListRowText(i, screenLayout.panelAttr, name);
        if (listCursor == lastOrdinal) {
            if (selectedRow > i)
                selectedRow = i;
            break;
        }
        listCursor++;
    }
    drawListRow(selectedRow, screenLayout.highlightAttr);
}

void fillListUp() {
    clearListInside();
    clearListRows();
    for (int16_t i = 9; i >= 0; i--) {
        listRows[i] = listCursor;
        drawListRow(i, screenLayout.panelAttr);
        if (listCursor == 0) {
            if (selectedRow < i)
                selectedRow = i;
            break;
        }
        listCursor--;
    }
    drawListRow(selectedRow, screenLayout.highlightAttr);
}

void scrollListForward() {
    if (listRows[9] == lastOrdinal || listRows[9] == -1)
        return;
    if (pastTheNames(listRows[9] + 1))
        return;
    scrollPanel(+1, 7, 7, 32, 15);
    for (int i = 0; i < 9; i++)
        listRows[i] = listRows[i + 1];
    listRows[9]++;
    drawListRow(static_cast<int16_t>(selectedRow - 1), screenLayout.panelAttr);
    drawListRow(selectedRow, screenLayout.highlightAttr);
}

void scrollListBack() {
    if (listRows[0] == 0 || listRows[0] == -1)
        return;
    scrollPanel(-1, 7, 8, 32, 16);
    for (int i = 9; i >= 1; i--)
        listRows[i] = listRows[i - 1];
    listRows[0]--;
    drawListRow(1, screenLayout.panelAttr);
    drawListRow(0, screenLayout.highlightAttr);
}

int16_t completionStep(char* buffer) {
    if (isLower(buffer[0]))
        buffer[0] = static_cast<char>(buffer[0] - 32);

    if (buffer[0] != '\0') {
        listCursor = placeOrdinalOfText(buffer);
        if (listCursor == -1) {
            char& last = buffer[std::strlen(buffer) - 1];
            if (isUpper(last))
                last = static_cast<char>(last + 32);
            else if (isLower(last))
                last = static_cast<char>(last - 32);
            listCursor = placeOrdinalOfText(buffer);
            if (listCursor == -1)
                return keyBackspace;
        }
    } else if (listCursor < 0) {
        // An empty text begins every name: a cursor left before the first
        // name (page up at the top, a refused first letter) means the top.
        // This also keeps the list from staying closed when the first letter
        // of an edit is refused.
        listCursor = 0;
    }

    if (listCursor != lastListedOrdinal) {
        lastListedOrdinal = listCursor;
        openList();
    }

    for (;;) {
        const int16_t key = readKey();
        if (isTypedCharacter(key))
            return key;
        switch (key) {
            case keyUp:
                if (selectedRow == 0)
                    scrollListBack();
                else if (rowHoldsName(static_cast<int16_t>(selectedRow - 1)))
                    moveHighlight(static_cast<int16_t>(selectedRow - 1));
                break;
            case keyDown:
                if (selectedRow == 9)
                    scrollListForward();
                else if (rowHoldsName(static_cast<int16_t>(selectedRow + 1)))
                    moveHighlight(static_cast<int16_t>(selectedRow + 1));
                break;
            case keyPageUp:
                listCursor = listRows[0] - 1;
                if (listRows[0] != 0 && listRows[0] != -1)
                    fillListUp();
                break;
            case keyPageDown:
                listCursor = listRows[9] + 1;
                if (listRows[9] != lastOrdinal && listRows[9] != -1 && !pastTheNames(listCursor))
                    fillListDown();
                break;
            case keyBackspace:
                if (buffer[0] == '\0')
                    break;
                lastListedOrdinal = -1;
                return keyBackspace;
            case keyEsc:
                lastListedOrdinal = -1;
                return keyEsc;
            case keyEnter: {
                // A row without a name offers nothing to take.
                const char* name =
                    listRows[selectedRow] != -1 ? placeNameByOrdinal(listRows[selectedRow]) : nullptr;
                if (name == nullptr)
                    break;
                copyText(buffer, editBufferSize, name);
                lastListedOrdinal = -1;
                return keyEnter;
            }
            default:
                break;
        }
    }
}

int16_t editPlaceName(int16_t column, int16_t row, int16_t width, const char* initial, char* result) {
    const int16_t savedAttr = currentAttr;
    // The initial text may be the result buffer itself: keep a copy for Esc.
    char initialText[editBufferSize];
    copyText(initialText, sizeof initialText, initial);

    printAt(column, row, screenLayout.entryAttr, "%-*.*s", width, width, initialText);

    char buffer[editBufferSize];
    copyText(buffer, sizeof buffer, initialText);
    int16_t length = static_cast<int16_t>(std::strlen(buffer));
    // The field takes at most `width` characters, and never more than the buffer.
    const int16_t maxLength = width < editBufferSize - 1 ? width : static_cast<int16_t>(editBufferSize - 1);

    // Blanks the removed character's cell and the one after it, where the
    // character stood inside the field.
    auto blankAfterRemoval = [&]() {
        if (length < width)
            putText(static_cast<int16_t>(column + length), row, 0, "  ");
    };

    const int16_t first = readKey();
    if (first == keyTab || first == keyF7 || first == keyUp || first == keyDown || first == keyEsc ||
        (first == keyEnter && length == 0)) {
        currentAttr = savedAttr;
        return first;
    }
    if (first == keyEnter) {
        // Enter on a unique prefix completes it; otherwise the text stays as it is.
        const Ordinal ordinal = placeOrdinalOfText(buffer);
        if (ordinal != -1) {
            const char* next = placeNameByOrdinal(ordinal + 1);
            const bool nextBegins =
                next != nullptr && std::strncmp(next, buffer, static_cast<size_t>(length)) == 0;
            if (!nextBegins) {
                const char* name = placeNameByOrdinal(ordinal);
                if (name != nullptr)
                    copyText(result, entryResultSize, name);
            }
        }
        currentAttr = savedAttr;
        return keyEnter;
    }
    if (isTypedCharacter(first)) {
        buffer[0] = static_cast<char>(first);
        buffer[1] = '\0';
        printAt(column, row, 0, "%-*.*s", width, width, buffer);
        length = 1;
    } else if (first == keyBackspace && length > 0) {
        length--;
        buffer[length] = '\0';
        blankAfterRemoval();
    } else {
        currentAttr = savedAttr;
        return first;
    }

    clearDescriptionArea();
    currentAttr = screenLayout.entryAttr;

    int16_t code = keyEnter;
    for (;;) {
        const int16_t key = completionStep(buffer);
        if (key == keyEnter)
            break;
        if (isTypedCharacter(key)) {
            if (length < maxLength) {
                printAt(static_cast<int16_t>(column + length), row, 0, "%c", key);
                buffer[length++] = static_cast<char>(key);
                buffer[length] = '\0';
            }
        } else if (key == keyBackspace) {
            if (length > 0) {
                length--;
                buffer[length] = '\0';
                blankAfterRemoval();
            }
        } else if (key == keyEsc) {
            copyText(result, entryResultSize, initialText);
            code = 0;
            break;
        }
    }

    closeList();
    currentAttr = savedAttr;
    if (code == keyEnter)
        copyText(result, entryResultSize, buffer);
    return code;
}

}  // namespace zwr
