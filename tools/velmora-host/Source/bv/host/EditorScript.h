#pragma once

#include "bv/host/EditorAction.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

namespace bv::host
{
// The editor command's little language: actions separated by ';' or line breaks, a line whose
// first character other than a space is '#' is a comment.
//
//   wait MS                        serve the message loop for MS milliseconds
//   move X Y                       put the pointer there
//   click X Y                      press and release the left button there
//   drag X1 Y1 X2 Y2 [STEPS]       press, move in STEPS steps (default 10), release
//   screenshot FILE.png            the rest of the action is the file name
//   print-parameters
//   size
//   stop                           stop the audio that plays through the plug-in
//
// Coordinates are whole editor pixels from 0; whether they fall inside the editor is checked when
// the action runs, as only the open editor knows its size.
//
// Any thread (nothing here touches the framework's message loop).
class EditorScript
{
public:
    static constexpr juce::int64 maximumFileBytes = 1 << 20;

    // Throws a usage HostError whose message starts with `origin` (an option's or a file's name)
    // and the line and text of the bad action; also when the text holds no action at all.
    static std::vector<EditorAction> parse(std::string_view text, const std::string& origin);

    // One action without its separator; throws a usage HostError saying what is wrong with it.
    static EditorAction parseAction(std::string_view text);

    // A script file: a failure HostError when it cannot be read or is too large, else as parse.
    static std::vector<EditorAction> read(const juce::File& file);

    // The names of the actions, for messages and the usage text.
    static std::string actionNames();
};
} // namespace bv::host
