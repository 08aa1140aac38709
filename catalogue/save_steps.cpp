/*
 * In test builds, forwards each save step to the one observer set, if any; setting a new observer
 * replaces the old.
 */
#include "catalogue/save_steps.h"

#ifdef QUILLO_TEST_HOOKS
namespace quillo {
namespace {

SaveStepObserver saveStepObserver = nullptr;

}  // namespace

void setSaveStepObserver(SaveStepObserver observer) { saveStepObserver = observer; }

void reachedSaveStep(SaveStep step) {
    if (saveStepObserver) saveStepObserver(step);
}

}  // namespace quillo
#endif
