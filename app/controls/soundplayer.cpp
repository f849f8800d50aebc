/*
 * Plays wave resources one at a time, creating a sound effect for each id on first use and reusing
 * it later.
 */
#include "app/controls/soundplayer.h"

#include "app/controls/appresources.h"
#include "app/controls/seam.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <map>

namespace {

class CQtSoundPlayer : public ISoundPlayer {
public:
    void Play(uint32_t waveId) override
    {
        // Without an application object there is no owner for a new effect, so nothing is played.
        if (QCoreApplication::instance() == nullptr)
            return;
        // Looks at all effects, not just the one asked for, so a different sound is skipped too.
        for (auto& entry : m_effects) {
            if (entry.second != nullptr && entry.second->isPlaying())
                return;
        }
        QPointer<QSoundEffect>& effect = m_effects[waveId];
        if (effect == nullptr) {
            // Owned by the application object, so the effects go before it does.
            effect = new QSoundEffect(QCoreApplication::instance());
            effect->setSource(QUrl(QString::fromStdString(WaveResourceUrl(waveId))));
        }
        effect->play();
    }

    void Stop() override
    {
        for (auto& entry : m_effects) {
            if (entry.second != nullptr)
                entry.second->stop();
        }
    }

private:
    // QPointer turns null when the application object deletes an effect, so this player can
    // outlive the effects.
    std::map<uint32_t, QPointer<QSoundEffect>> m_effects;
};


}  // namespace

ISoundPlayer& SoundPlayer()
{
    return CSeam<ISoundPlayer, CQtSoundPlayer>::Get();
}

void SetSoundPlayer(ISoundPlayer* player)
{
    CSeam<ISoundPlayer, CQtSoundPlayer>::Replace(player);
}
