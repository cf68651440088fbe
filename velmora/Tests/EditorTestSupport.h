#pragma once

#include "bv/velmora/VelmoraEditor.h"
#include "bv/velmora/VelmoraProcessor.h"

#include "../../bv-gui/Tests/GuiSnapshot.h"
#include "VelmoraProcessorTestSupport.h"

#include <chrono>
#include <memory>

namespace bv::velmora::testing
{
// A stereo processor prepared at 48 kHz and 512 samples in a home of its own, and the host editor a
// test opens on it; the editor goes before the processor, with the messages it posted.
class EditorTest : public ProcessorHomeTest
{
protected:
    void SetUp() override
    {
        bv::test::installQuietXErrorHandler();
        processor = std::make_unique<VelmoraProcessor>();
        processor->setPlayConfigDetails(2, 2, 48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
    }
    void TearDown() override
    {
        editor.reset();
        bv::test::runMessageLoop(std::chrono::milliseconds(20));
        processor.reset();
    }

    VelmoraEditor& open()
    {
        editor = std::make_unique<VelmoraEditor>(*processor);
        return *editor;
    }

    std::unique_ptr<VelmoraProcessor> processor;
    std::unique_ptr<VelmoraEditor> editor;
};
} // namespace bv::velmora::testing
