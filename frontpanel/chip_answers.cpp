#include "frontpanel/chip_answers.h"

namespace frontpanel {

ChipAnswers::ChipAnswers(QObject* parent) : QObject(parent) {
    connect(this, &ChipAnswers::arrived, this, &ChipAnswers::runWaiting, Qt::QueuedConnection);
}

void ChipAnswers::push(std::function<void()> answer) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(std::move(answer));
    }
    emit arrived();
}

void ChipAnswers::runWaiting() {
    std::deque<std::function<void()>> ready;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ready.swap(m_waiting);
    }
    // An answer may ask the core again; what that brings back comes with a later wake-up.
    for (auto& answer : ready) {
        answer();
    }
}

}  // namespace frontpanel
