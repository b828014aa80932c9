// Registries under concurrency: the host's dispatcher switches programs, exchanges the A/B shadow
// and restores banks, the editor edits values and the preset name, and a third thread plays the
// audio thread, delivering the queued changes to a module and taking a new parameter into the
// collector (as building a process does). Run under ThreadSanitizer by the tsan preset.
#include "RegistryTestSupport.h"

#include <atomic>
#include <thread>

using namespace tml;
using namespace tml::audiotest;

namespace {

class RegistryThreadTest : public RegistryTestBase {};

} // namespace

TEST_F(RegistryThreadTest, DispatcherEditorAndAudioThreadNeitherDeadlockNorRace) {
    CAudioParamRegistry* registry = makeMaster();
    createMembers();
    collector->start();
    CAudioPresetBank bank;
    for (int i = 0; i < 4; ++i) fillPreset(*bank.addPreset(), "zz99:Bank", {{"gain", {{double(i)}, {1}}}});
    const CMemoryBlock bankStream = blockOfStream(bank);
    // Programs to switch between.
    {
        CMemoryReader in(bankStream.data(), bankStream.size());
        ASSERT_EQ(takeMessage(registry->activateBank(in, true)), "");
    }
    env->isActive = true;
    deliver();
    TestModule module;
    collector->addParamListener(member("gain"), &module.queue, &module.storage, &module.dirty, -1, -1, 0.0);

    constexpr int kRounds = 300;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        double time = 0.0;
        int round = 0;
        while (!stop.load()) {
            collector->processChanges(time);
            while (CAudioParamChangeQueue::Node* node = module.queue.head()) {
                if (CErrorList* refusal = module.storage.applyChange(node->record->change())) delete refusal;
                module.queue.remove(nullptr, node);
            }
            // A few parameters, as processes would make them while the others work.
            if (++round % 50 == 0 && round <= 500)
                collector->getParam(CString(("plugin.modMain.built-" + std::to_string(round)).c_str()));
            std::this_thread::yield();
            time += 0.01;
        }
    });
    std::thread dispatcher([&] {
        for (int i = 0; i < kRounds; ++i) {
            registry->selectPreset(i % 4, nullptr);
            if (i % 5 == 0) registry->exchangeShadowPreset();
            if (i % 7 == 0) {
                CMemoryReader in(bankStream.data(), bankStream.size());
                EXPECT_EQ(takeMessage(registry->activateBank(in, true)), "");
            }
            if (i % 11 == 0) {
                CMemoryWriteBuffer out;
                EXPECT_EQ(takeMessage(registry->acquireBank(false, out)), "");
            }
            (void)registry->getCurrentPresetName();
        }
    });
    std::thread editor([&] {
        for (int i = 0; i < kRounds; ++i) {
            edit("gain", i % 2, {double(i % 50)});
            if (i % 3 == 0)
                member("preset-name")->setStringValue(0, 0, CString("Edit"), nullptr, nullptr, nullptr);
            if (i % 13 == 0) registry->activateDefaultPreset();
            if (i % 17 == 0) undo->setUndoHistoryPos(0, true);
        }
    });
    dispatcher.join();
    editor.join();
    stop.store(true);
    audio.join();

    // Once everything is delivered, the module holds the member's values.
    deliver();
    while (CAudioParamChangeQueue::Node* node = module.queue.head()) {
        if (CErrorList* refusal = module.storage.applyChange(node->record->change())) delete refusal;
        module.queue.remove(nullptr, node);
    }
    CAudioParam* gain = member("gain");
    CCriticalSectionLock guard(gain->lock);
    ASSERT_EQ(module.storage.groupCount(), gain->values.groupCount());
    for (int g = 0; g < gain->values.groupCount(); ++g) {
        ASSERT_EQ(module.storage.elementCount(g), gain->values.elementCount(g)) << g;
        for (int e = 0; e < gain->values.elementCount(g); ++e)
            EXPECT_EQ(module.storage.row(g)[e], gain->values.row(g)[e]) << g << " " << e;
    }
}
