/*
 * Hands out dialogs from a replaceable factory, with JuceFileDialog as the fallback while the
 * stored factory is empty.
 */
#include "bv/gui/controls/FileDialog.h"

#include "bv/gui/controls/JuceFileDialog.h"

namespace bv::gui::controls
{
namespace
{
FileDialog::Factory& processFactory()
{
    // Built on first use, so setFactory works even during static initialisation.
    static FileDialog::Factory factory;
    return factory;
}
} // namespace

FileDialog::~FileDialog() = default;

std::unique_ptr<FileDialog> FileDialog::create()
{
    if (const auto& factory = processFactory())
        return factory();
    return std::make_unique<JuceFileDialog>();
}

void FileDialog::setFactory(Factory factory)
{
    processFactory() = std::move(factory);
}
} // namespace bv::gui::controls
