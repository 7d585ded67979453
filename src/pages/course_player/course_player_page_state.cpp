#include "pages/course_player/course_player_page_state.h"

#include "pages/course_player/next_lesson_notice.h"

#include <QLoggingCategory>
#include <QQuickWindow>

namespace velnora {

namespace {
Q_LOGGING_CATEGORY(lcPlayerPage, "velnora.player.page")
}  // namespace

CoursePlayerPageState::CoursePlayerPageState(QObject *parent) : QObject(parent)
{
    connect(&m_overlay, &PlayerOverlayState::controlsVisibleChanged, this,
            &CoursePlayerPageState::controlsVisibleChanged);
    connect(&m_overlay, &PlayerOverlayState::timesChanged, this, &CoursePlayerPageState::timesChanged);
    connect(&m_overlay, &PlayerOverlayState::hideDelayChanged, this, &CoursePlayerPageState::timingChanged);
    m_nextLessonTimer.setSingleShot(true);
    // Ten seconds on the bar's ring mean ten seconds, not 9.5 or 10.5.
    m_nextLessonTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_nextLessonTimer, &QTimer::timeout, this, &CoursePlayerPageState::nextLessonTimeout);
}

CoursePlayerPageState::CoursePlayerPageState(AppProviders *providers, QObject *parent)
    : CoursePlayerPageState(parent)
{
    m_providers = providers;
}

CoursePlayerPageState::~CoursePlayerPageState()
{
    // Nobody is told any more: the page that drew this state is going too.
    blockSignals(true);
    tearDown();
}

void CoursePlayerPageState::setProviders(AppProviders *providers)
{
    // Given by the page and fixed from set-up on.
    if (m_setUp || providers == m_providers)
        return;
    m_providers = providers;
    emit providersChanged();
}

void CoursePlayerPageState::setCourseId(const QString &id)
{
    // Given by the opener and fixed from set-up on.
    if (m_setUp || id == m_courseId)
        return;
    m_courseId = id;
    emit courseIdChanged();
}

void CoursePlayerPageState::setCourseTitle(const QString &title)
{
    if (title == m_courseTitle)
        return;
    m_courseTitle = title;
    emit courseTitleChanged();
}

void CoursePlayerPageState::setWindow(QQuickWindow *window)
{
    if (window == m_frameSteps.window())
        return;
    m_frameSteps.setWindow(window);
    emit windowChanged();
}

void CoursePlayerPageState::setPlayer(VideoPlayer *player)
{
    if (m_setUp || player == m_player)
        return;
    m_player = player;
    emit playerChanged();
}

void CoursePlayerPageState::setTabIndex(int index)
{
    index = qBound(0, index, 1);
    if (index == m_tabIndex)
        return;
    m_tabIndex = index;
    emit tabIndexChanged();
}

void CoursePlayerPageState::setNextLessonDelayMs(int ms)
{
    if (ms == m_nextLessonDelayMs)
        return;
    m_nextLessonDelayMs = qMax(0, ms);
    emit timingChanged();
}

// ------------------------------------------------------------ set-up, tear-down

void CoursePlayerPageState::setUp()
{
    if (m_setUp || m_tornDown)
        return;
    m_setUp = true;
    m_shown = true;
    m_overlay.setActive(true);
    emit shownChanged();

    // The panel's tab starts at "Dersler".
    setTabIndex(0);

    // The player chooses the platform's hardware decoder itself (d3d11va-copy on
    // Windows, auto-safe elsewhere) and falls back to software decoding, so
    // the page sets no decoder of its own.
    const bool ownPlayer = !m_player;
    if (ownPlayer)
        m_player = new MediaPlayer(this);
    m_overlay.setPlayer(m_player);
    if (ownPlayer)
        emit playerChanged();

    m_positionSubscription = connect(m_player, &VideoPlayer::positionChanged, this, [this](qint64 position) {
        if (m_shown)
            _checkVideoProgress(position);
    });
    m_completedSubscription = connect(m_player, &VideoPlayer::completedChanged, this, [this](bool completed) {
        if (completed && m_shown)
            _handleVideoEnd();
    });

    _resetHideTimer();

    if (m_providers) {
        ProviderState *videos = m_providers->courseVideosProvider(m_courseId);
        m_lessonsConnection = connect(videos, &ProviderState::changed, this, &CoursePlayerPageState::lessonsChanged);
        ProviderState *user = m_providers->currentUserProvider();
        m_profileConnection = connect(user, &ProviderState::changed, this, &CoursePlayerPageState::profileChanged);
    }
    lessonsChanged();
    profileChanged();
}

void CoursePlayerPageState::tearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    const bool wasShown = std::exchange(m_shown, false);

    disconnect(m_positionSubscription);
    disconnect(m_completedSubscription);
    disconnect(m_lessonsConnection);
    disconnect(m_profileConnection);

    m_overlay.setActive(false);
    m_keys.release();
    const bool countdown = m_nextLessonTimer.isActive();
    m_nextLessonTimer.stop();
    m_frameSteps.clear();

    // The player goes quiet at once and lets go of mpv; a view that still
    // draws it holds mpv's handle until its renderer is gone.
    if (m_player) {
        m_player->stop();
        m_player->dispose();
    }

    // The countdown bar, if any, stays up on the notice host for the rest of
    // its time; its "İPTAL" then finds the page gone.
    if (wasShown) {
        emit shownChanged();
        if (countdown)
            emit countdownRunningChanged();
    }
}

// ---------------------------------------------------------------- lesson list

StreamProvider<QList<VideoModel>> *CoursePlayerPageState::videosProvider() const
{
    return m_providers ? m_providers->courseVideosProvider(m_courseId) : nullptr;
}

std::optional<QList<VideoModel>> CoursePlayerPageState::currentLessons() const
{
    // A failed lesson stream holds no usable list, even with an older one
    // carried; a list carried through a pending retry counts.
    auto *provider = videosProvider();
    if (!provider || provider->status() == ProviderState::Failed)
        return std::nullopt;
    return provider->value();
}

void CoursePlayerPageState::lessonsChanged()
{
    if (!m_shown)
        return;
    Content content = Loading;
    QString error;
    auto *provider = videosProvider();
    const bool keepShowing = provider && provider->hasValue() && provider->failure()
        && isConnectionFailure(*provider->failure());
    if (provider && provider->status() == ProviderState::Failed && !keepShowing) {
        // A failure replaces the whole page (the player keeps playing).
        content = Failed;
        error = QStringLiteral("Hata: ") + screenText(*provider->failure());
        if (error != m_errorText && isConnectionFailure(*provider->failure()))
            qCWarning(lcPlayerPage).noquote() << QStringLiteral("Hata: ") + provider->errorText();
    } else if (provider && provider->value()) {
        // A list carried through a pending retry stays on screen.
        m_lessons.setLessons(*provider->value());
        content = provider->value()->isEmpty() ? Empty : Lessons;
    }
    if (content != m_content || error != m_errorText) {
        m_content = content;
        m_errorText = error;
    }
    emit contentChanged();
    emit currentLessonTitleChanged();
    if (m_content == Lessons)
        applyFirstLessonRule();
}

void CoursePlayerPageState::profileChanged()
{
    if (!m_shown)
        return;
    // Only a profile that is there now counts: while the provider loads
    // again or has failed, the value it carries may be out of date, and no
    // lesson shows as finished.
    QSet<QString> completed;
    if (m_providers) {
        const auto *user = m_providers->currentUserProvider();
        const auto &profile = user->value();
        if (user->status() == ProviderState::Ready && profile && *profile) {
            const QStringList ids = (*profile)->completedLessons.value(m_courseId);
            completed = QSet<QString>(ids.begin(), ids.end());
        }
    }
    m_lessons.setCompletedIds(completed);
}

void CoursePlayerPageState::applyFirstLessonRule()
{
    if (m_playbackStarted || m_firstLessonQueued)
        return;
    m_firstLessonQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_firstLessonQueued = false;
            if (!m_shown || m_playbackStarted || m_content != Lessons)
                return;
            const QList<VideoModel> &lessons = m_lessons.lessons();
            if (!lessons.isEmpty())
                _playVideo(lessons.first().videoUrl, 0);
        },
        Qt::QueuedConnection);
}

QString CoursePlayerPageState::currentLessonTitle() const
{
    const QList<VideoModel> &lessons = m_lessons.lessons();
    if (m_currentIndex >= 0 && m_currentIndex < lessons.size())
        return lessons.at(m_currentIndex).title;
    return QStringLiteral("Yükleniyor...");
}

QString CoursePlayerPageState::aboutText() const
{
    return QStringLiteral("Bu eğitim serisi, Velnora standartlarında hazırlanmış olup, toplam ")
           + QString::number(lessonCount())
           + QStringLiteral(" dersten oluşmaktadır. Videoları tamamladığınızda yukarıdaki rozet profilinize "
                            "eklenecektir.");
}

// ------------------------------------------------------------------- playback

void CoursePlayerPageState::_playVideo(const QString &videoUrl, int index)
{
    if (!m_shown)
        return;
    if (index == m_currentIndex && m_playbackStarted)
        return;
    if (videoUrl.isEmpty())
        return;

    stopCountdown();
    hideCurrentNotice();

    setCompletionRecorded(false);
    ++m_opening;
    // Completion steps of the previous opening no longer apply.
    m_frameSteps.clear();

    if (index != m_currentIndex) {
        m_currentIndex = index;
        m_lessons.setCurrentIndex(index);
        emit currentIndexChanged();
        emit currentLessonTitleChanged();
    }
    if (!m_playbackStarted) {
        m_playbackStarted = true;
        emit playbackStartedChanged();
    }

    if (m_player) {
        m_player->open(videoUrl);
        m_openSerial = m_player->openSerial();
        m_player->play();
    }
}

bool CoursePlayerPageState::reachesCompletion(qint64 positionMs, qint64 durationMs)
{
    if (durationMs <= 0)
        return false;
    return double(positionMs) / double(durationMs) >= 0.9;
}

void CoursePlayerPageState::_checkVideoProgress(qint64 positionMs)
{
    if (!m_shown || m_completionRecorded || !m_player)
        return;
    // Only values of the file this page opened last, once it has loaded.
    if (m_player->openSerial() != m_openSerial || m_player->loadedSerial() != m_openSerial)
        return;
    const qint64 duration = m_player->duration();
    if (duration <= 0)
        return;
    if (!reachesCompletion(positionMs, duration))
        return;
    // Recorded once the window has shown its next frame, not here in the
    // position's handler: mpv reports a position when it hands the picture
    // at that point to the video output, and that picture reaches the screen
    // only with the next frame the window draws. So the lesson counts as
    // watched to 90 % once the student has been shown it there (also after a
    // seek to the mark). Every position at or past the mark until then adds
    // a step; the first to run records, the later ones find
    // completionRecorded set. Where no frame can come (no window, or one
    // hidden, minimised or not exposed), FrameSteps runs the step on the
    // next turn of the event loop instead, so a lesson playing on behind a
    // minimised window is still recorded.
    const quint64 opening = m_opening;
    m_frameSteps.add([this, opening] {
        if (!m_shown || m_completionRecorded || opening != m_opening)
            return;
        setCompletionRecorded(true);
        _markAsCompleted();
    });
}

QFuture<void> CoursePlayerPageState::_markAsCompleted()
{
    if (!m_shown)
        return QtFuture::makeReadyFuture();
    const std::optional<QList<VideoModel>> lessons = currentLessons();
    if (!lessons || lessons->isEmpty())
        return QtFuture::makeReadyFuture();
    // A list that shrank below the current lesson names no lesson to record.
    if (m_currentIndex < 0 || m_currentIndex >= lessons->size())
        return QtFuture::makeReadyFuture();
    CourseService *service = m_providers ? m_providers->courseServiceProvider() : nullptr;
    if (!service)
        return QtFuture::makeReadyFuture();

    QFuture<void> write;
    try {
        write = service->markLessonAsCompleted(m_courseId, lessons->at(m_currentIndex).id, lessons->size());
    } catch (...) {
        write = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return write.onFailed(this, [] {
        qCWarning(lcPlayerPage).noquote()
            << QStringLiteral("Hata: ") + failureFrom(std::current_exception()).toString();
    });
}

void CoursePlayerPageState::_handleVideoEnd()
{
    if (!m_shown)
        return;
    const std::optional<QList<VideoModel>> lessons = currentLessons();
    if (!lessons)
        return;
    if (m_currentIndex + 1 >= lessons->size())
        return;

    // Once the page is gone the bar's "İPTAL" does nothing: the bar stays
    // up for the rest of its time.
    QPointer<CoursePlayerPageState> self(this);
    showNextLessonNotice(m_nextLessonDelayMs, [self] {
        if (self)
            self->cancelCountdown();
    });

    m_countdownLessons = *lessons;
    const bool wasRunning = m_nextLessonTimer.isActive();
    m_nextLessonTimer.start(m_nextLessonDelayMs);
    if (!wasRunning)
        emit countdownRunningChanged();
}

void CoursePlayerPageState::nextLessonTimeout()
{
    emit countdownRunningChanged();
    if (!m_shown)
        return;
    hideCurrentNotice();
    const int next = m_currentIndex + 1;
    const QList<VideoModel> lessons = std::exchange(m_countdownLessons, {});
    if (next < lessons.size())
        _playVideo(lessons.at(next).videoUrl, next);
}

void CoursePlayerPageState::cancelCountdown()
{
    if (!m_shown)
        return;
    stopCountdown();
    hideCurrentNotice();
}

void CoursePlayerPageState::stopCountdown()
{
    if (!m_nextLessonTimer.isActive())
        return;
    m_nextLessonTimer.stop();
    m_countdownLessons.clear();
    emit countdownRunningChanged();
}

void CoursePlayerPageState::setCompletionRecorded(bool recorded)
{
    if (recorded == m_completionRecorded)
        return;
    m_completionRecorded = recorded;
    emit completionRecordedChanged();
}

}  // namespace velnora
