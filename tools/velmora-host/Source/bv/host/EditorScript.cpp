/*
 * Turns script text into a list of editor actions without running any of them. A file is checked
 * and loaded, its text split into lines and then at semicolons, and each piece parsed against one
 * table of forms, which also supplies the names and examples for the error messages. An error in a
 * piece is thrown again with its place added, so one bad action rejects the whole script.
 */
#include "bv/host/EditorScript.h"

#include "bv/host/HostError.h"

#include <cctype>

namespace bv::host
{
namespace
{
bool isSpace(char c)
{
    // The cast matters: isspace is undefined for negative values, which the bytes of non-ASCII
    // text are where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The words are views into the given text, which must outlive them. A run of spaces counts as one
// gap, so no word is empty.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t next = 0;
    while (next < text.size())
    {
        while (next < text.size() && isSpace(text[next]))
            ++next;
        const auto start = next;
        while (next < text.size() && !isSpace(text[next]))
            ++next;
        if (next > start)
            result.push_back(text.substr(start, next - start));
    }
    return result;
}

// A whole number of at most six digits without a sign, so that no text can overflow it.
int wholeNumber(std::string_view text, int maximum, const std::string& wanted)
{
    const auto bad = [&] { return HostError::usage(wanted + ", not '" + std::string(text) + "'"); };
    // Leading zeros count towards the six digits, so "0000500" is refused although its value is
    // small.
    if (text.empty() || text.size() > 6)
        throw bad();
    int number = 0;
    for (const auto c : text)
    {
        if (c < '0' || c > '9')
            throw bad();
        number = number * 10 + (c - '0');
    }
    if (number > maximum)
        throw bad();
    return number;
}

// One row of the script's grammar. The word counts are what lets parseAction index the words
// without further checks.
struct Form
{
    const char* name;
    EditorAction::Kind kind;
    // The words after the name it takes: at least, at most.
    std::size_t fewest;
    std::size_t most;
    const char* example;
};

// A new action needs a row here and a case in parseAction's switch. The order is also the order in
// which actionNames lists them.
constexpr Form forms[] = {
    {"wait", EditorAction::Kind::wait, 1, 1, "wait 500"},
    {"move", EditorAction::Kind::move, 2, 2, "move 400 67"},
    {"click", EditorAction::Kind::click, 2, 2, "click 400 67"},
    {"drag", EditorAction::Kind::drag, 4, 5, "drag 100 380 140 340 [steps]"},
    {"screenshot", EditorAction::Kind::screenshot, 1, 1, "screenshot editor.png"},
    {"print-parameters", EditorAction::Kind::printParameters, 0, 0, "print-parameters"},
    {"size", EditorAction::Kind::size, 0, 0, "size"},
    {"stop", EditorAction::Kind::stop, 0, 0, "stop"},
};

int coordinate(std::string_view text, const Form& form)
{
    return wholeNumber(text, EditorAction::maximumCoordinate,
                       std::string(form.name) + " wants editor pixels from 0 to " +
                           std::to_string(EditorAction::maximumCoordinate));
}
} // namespace

std::string EditorScript::actionNames()
{
    std::string names;
    for (const auto& form : forms)
        names += (names.empty() ? "" : ", ") + std::string(form.name);
    return names;
}

EditorAction EditorScript::parseAction(std::string_view text)
{
    const auto all = words(text);
    if (all.empty())
        throw HostError::usage("an empty action");
    const Form* form = nullptr;
    // The whole word has to match, case included: "Wait" is unknown.
    for (const auto& candidate : forms)
        if (all.front() == candidate.name)
            form = &candidate;
    if (form == nullptr)
        throw HostError::usage("unknown action '" + std::string(all.front()) + "' (the actions: " + actionNames() +
                               ")");

    EditorAction action;
    action.kind = form->kind;
    // Handled before the word count is checked, because "screenshot my editor.png" has two words
    // after the name where the table allows one.
    if (action.kind == EditorAction::Kind::screenshot)
    {
        // The file name is the rest of the action, spaces included.
        const auto name = trimmed(trimmed(text).substr(all.front().size()));
        // The comparison ignores case, so "Shot.PNG" passes. A bare ".png" is refused by its
        // length of 4, since nothing would be left as a name.
        const auto extension = name.size() >= 4 ? std::string(name.substr(name.size() - 4)) : std::string();
        if (name.empty() || name.size() == 4 || !juce::String(extension).equalsIgnoreCase(".png"))
            throw HostError::usage("screenshot wants a file name ending in .png, as in '" + std::string(form->example) +
                                   "'");
        action.path = std::string(name);
        return action;
    }

    // The name itself does not count. "move 400" gives 1 where 2 are needed, and the message shows
    // the form's example; "size 3" is told that size takes nothing.
    const auto given = all.size() - 1;
    if (given < form->fewest || given > form->most)
        throw HostError::usage(std::string(form->name) + (form->most == 0 ? " takes nothing" : " wants") +
                               (form->most == 0 ? std::string() : " '" + std::string(form->example) + "'") + ", not '" +
                               std::string(trimmed(text)) + "'");
    switch (action.kind)
    {
    case EditorAction::Kind::wait:
        action.milliseconds =
            wholeNumber(all[1], EditorAction::maximumWaitMilliseconds,
                        "wait wants milliseconds from 0 to " + std::to_string(EditorAction::maximumWaitMilliseconds));
        break;
    case EditorAction::Kind::move:
    case EditorAction::Kind::click:
        action.x = coordinate(all[1], *form);
        action.y = coordinate(all[2], *form);
        break;
    case EditorAction::Kind::drag:
        action.x = coordinate(all[1], *form);
        action.y = coordinate(all[2], *form);
        action.toX = coordinate(all[3], *form);
        action.toY = coordinate(all[4], *form);
        // Without a fifth number the default step count from EditorAction stays.
        if (given == 5)
        {
            const auto wanted = "drag wants steps from 1 to " + std::to_string(EditorAction::maximumDragSteps);
            action.steps = wholeNumber(all[5], EditorAction::maximumDragSteps, wanted);
            // wholeNumber only checks the upper limit, so zero has to be caught here.
            if (action.steps < 1)
                throw HostError::usage(wanted + ", not '0'");
        }
        break;
    case EditorAction::Kind::screenshot:
    case EditorAction::Kind::printParameters:
    case EditorAction::Kind::size:
    case EditorAction::Kind::stop:
        break;
    }
    return action;
}

std::vector<EditorAction> EditorScript::parse(std::string_view text, const std::string& origin)
{
    std::vector<EditorAction> actions;
    int lineNumber = 0;
    // Decided before the loop eats the text. Only a text with a line break gets line numbers in
    // its messages; for a single line they would say nothing.
    const auto multiline = text.find_first_of("\r\n") != std::string_view::npos;
    while (!text.empty() || lineNumber == 0)
    {
        ++lineNumber;
        const auto end = text.find_first_of("\r\n");
        const auto line = text.substr(0, end);
        auto consumed = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++consumed;
        text.remove_prefix(consumed);
        // Only a whole line can be a comment, and semicolons in it split nothing. In "size; #
        // note" the second piece is parsed as an action and refused.
        if (!trimmed(line).empty() && trimmed(line).front() == '#')
            continue;

        auto rest = line;
        while (true)
        {
            // The split comes before any parsing, so a screenshot's file name in a script cannot
            // contain a semicolon.
            const auto separator = rest.find(';');
            const auto piece = trimmed(rest.substr(0, separator));
            // Empty pieces are skipped: "size;;stop;" gives two actions.
            if (!piece.empty())
            {
                try
                {
                    actions.push_back(parseAction(piece));
                }
                catch (const HostError& error)
                {
                    throw HostError::usage(origin + (multiline ? " line " + std::to_string(lineNumber) : "") +
                                           ", action '" + std::string(piece) + "': " + error.what());
                }
            }
            if (separator == std::string_view::npos)
                break;
            rest.remove_prefix(separator + 1);
        }
    }
    // Reached by an empty text as well as by one of blank lines, comments and bare semicolons.
    if (actions.empty())
        throw HostError::usage(origin + " holds no action (the actions: " + actionNames() + ")");
    return actions;
}

std::vector<EditorAction> EditorScript::read(const juce::File& file)
{
    if (!file.existsAsFile())
        throw HostError::failure("no script file " + HostError::quoted(file));
    // The size is checked before loading, so an oversized file is never brought into memory.
    if (file.getSize() > maximumFileBytes)
        throw HostError::failure(HostError::quoted(file) + " is too large for a script (over " +
                                 std::to_string(maximumFileBytes / 1024) + " KiB)");
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        throw HostError::failure("cannot read " + HostError::quoted(file));
    const std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    if (text.find('\0') != std::string_view::npos)
        throw HostError::failure(HostError::quoted(file) + " is not a text file");
    // The text is a view into bytes, which lives until parse returns; the actions keep their own
    // copy of a path, so they may outlast it.
    return parse(text, file.getFileName().toStdString());
}
} // namespace bv::host
