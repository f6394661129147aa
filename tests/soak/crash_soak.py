#!/usr/bin/env python3
"""Hard crashes at any moment, measured. Run by hand, not by the test command:

    dbus-run-session -- tests/soak/crash_soak.py BUILD_DIR [--kills 200] [--starts 300]

BUILD_DIR is a build with tests (driven_client, school_server and veltra-exam built), with or
without sanitizers (a sanitizer's report counts as a fault).

Kills: the test client (tests/support/driven_client.cpp) signs in as a student against the
school server, opens an exam, types slowly and submits, and is killed with SIGKILL at a random
moment: during the start-up synchronisation, a synchronisation from the class list, while
typing, as the autosave fires, during the submission's local finalisation or its send, during a
resubmission. After every kill the database file is checked; the next start of the same home
goes on from there. Faults: `PRAGMA integrity_check` not ok; an answer whose "Saved locally at"
was shown before the kill is not in the database with that text (or the database holds text
never typed); an outbox row gone or changed; an attempt closed without its outbox row, or with
answers other than those it submitted; an attempt marked transmitted that the school server did
not receive; a client that ended by itself with a signal or a sanitizer report.

Starts: the real program on an X server (Xvfb with openbox), a fresh home each time, no school
server answering, ending at its first drawn frame, as the start-up benchmark runs it; any end
other than exit code 0 is a crash and its core dump is read with gdb.

Prints the kills made and survived, the faults, the longest span of typing lost, the starts and
the crashes.
"""
import argparse
import json
import os
import queue
import random
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

USER = 'alice'
# The demo school's exams alice may start: (class list, exam, questions). Each is started once
# and, after a kill, reopened once with the teacher's reopen password; the next one follows.
EXAMS = [(1, 12, 3), (4, 41, 3), (1, 11, 5), (3, 31, 6), (2, 21, 5), (1, 16, 8)]
API_KEY = 'soak-key'
WORDS = ('genes dominant recessive allele trait offspring parent cell chromosome mutation '
         'inherit pair copy protein code pattern ratio cross pea flower').split()


def log(*parts):
    print(*parts, flush=True)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text):
            out.append('\n' if text[i + 1] == 'n' else text[i + 1])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


class Client:
    """One run of the driven client; its stdout lines with the time they arrived."""

    def __init__(self, bin_dir, home, steps, env):
        self.started = time.time()
        self.proc = subprocess.Popen([os.path.join(bin_dir, 'driven_client')] + steps, cwd=home, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        self.stderr = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.put((time.time(), line.rstrip('\n')))
        into.put((time.time(), None))

    def _read_errors(self):
        for line in self.proc.stderr:
            self.stderr.append(line)

    def next(self, timeout):
        """The next line as (time, text); (None, None) on timeout, (t, None) at the end."""
        try:
            item = self.lines.get(timeout=max(0.0, timeout))
        except queue.Empty:
            return None, None
        if item[1] is not None:
            self.seen.append(item)
        return item

    def kill(self):
        at = time.time()
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        return at

    def drain(self):
        """Every line printed before the end; call after the process ended."""
        while True:
            t, line = self.next(5)
            if line is None:
                return


class Episode:
    """One home: a new database, then the exams in turn, each until it is used up."""

    def __init__(self, root, number):
        self.home = os.path.join(root, f'home{number}')
        os.makedirs(self.home)
        self.db_path = os.path.join(self.home, '.local/share/VORN/ExamRuntime/runtime_state.bin')
        self.exam = 0                 # index into EXAMS
        self.opened = {}              # exam -> times opened (started, reopened)
        self.closed = {}              # exam -> the attempt is closed
        self.transmitted = {}         # exam -> the attempt is transmitted
        self.floor = {}               # item -> the last text shown as saved
        self.typed = {}               # item -> the text in the field as the last run left it
        self.outbox = {}              # outbox id -> payload seen in the database

    def current(self):
        """The exam the next session run opens, or None when every exam is used up."""
        while self.exam < len(EXAMS):
            _, exam, _ = EXAMS[self.exam]
            if self.closed.get(exam) and not self.transmitted.get(exam):
                return EXAMS[self.exam]
            if not self.closed.get(exam) and self.opened.get(exam, 0) < 2:
                return EXAMS[self.exam]
            self.exam += 1
        return None


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.work = tempfile.mkdtemp(prefix='veltra-soak-')
        self.build = os.path.abspath(args.build_dir)
        self.kills = 0
        self.survived = 0
        self.faults = []
        self.kinds = {}
        self.lost_ms = 0
        self.lost_chars = 0
        self.answers_lost = 0
        self.step_errors = []
        self.signin_seconds = []
        self.starts, self.crashes = 0, []

    # ----- processes -----

    def start_server(self):
        self.submissions = os.path.join(self.work, 'submissions.jsonl')
        self.server = subprocess.Popen(
            [os.path.join(self.build, 'tools/school_server/school_server'), '--port', '0', '--quiet',
             '--api-key', API_KEY, '--submissions', self.submissions],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.server.stdout.readline()
        if not line.startswith('PORT '):
            sys.exit(f'school_server printed {line!r}')
        self.port = int(line.split()[1])

    def install_client(self):
        self.bin = os.path.join(self.work, 'bin')
        os.makedirs(os.path.join(self.bin, 'assets/images'))
        shutil.copy(os.path.join(self.build, 'tests/driven_client'), self.bin)
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        shutil.copy(os.path.join(source, 'assets/images/veltra_blue.png'), os.path.join(self.bin, 'assets/images'))
        with open(os.path.join(self.bin, 'assets/.env.prod'), 'w') as f:
            f.write(f'APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=http://127.0.0.1:{self.port}\nAPI_KEY={API_KEY}\n')

    def client_env(self, home):
        env = dict(os.environ)
        env.update(HOME=home, QT_QPA_PLATFORM=self.args.platform, LD_LIBRARY_PATH=os.path.join(self.build, 'src'))
        env.pop('XDG_DATA_HOME', None)
        # A sanitizer build reports and ends; the report is in stderr.
        env.setdefault('ASAN_OPTIONS', 'detect_leaks=0')
        return env

    def server_log(self):
        try:
            with open(self.submissions) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    # ----- one run -----

    def run(self, episode):
        """Chooses what this run does and when it is killed."""
        steps = [f'signin {USER} {USER}123']
        classlist, exam, questions = episode.current()
        r = self.rng.random()
        if episode.closed.get(exam):
            kind = 'resubmission'
        elif r < 0.1:
            kind = 'start-up'
        elif r < 0.2:
            kind = 'sync'
        elif r < 0.5:
            kind = 'typing'
        elif r < 0.75:
            kind = 'autosave'
        else:
            kind = 'submission'
        if kind == 'sync':
            steps += ['press Sync class list', 'idle']
        elif kind == 'resubmission':
            steps += [f'card {classlist} {exam}', f'wait-card {exam} Submitted', 'idle']
        elif kind != 'start-up':
            password = f'reopen{exam}' if episode.opened.get(exam) else f'start{exam}'
            steps += [f'open {classlist} {exam} {password}', 'watch-saves', f'select {self.rng.randint(1, questions)}',
                      'type-slowly ' + ' '.join(self.rng.choice(WORDS) for _ in range(self.rng.randint(3, 9))) + ' ']
            if kind == 'submission':
                steps.append('submit')
            steps.append('idle')
        else:
            steps.append('idle')

        client = self.client = Client(self.bin, episode.home, steps, self.client_env(episode.home))
        kill_at = None
        if kind == 'start-up':
            # From the launch to a little after signing in: the synchronisation and sign-in.
            typical = sorted(self.signin_seconds)[len(self.signin_seconds) // 2] if self.signin_seconds else 4.0
            kill_at = client.started + self.rng.uniform(0.0, typical * 1.1)
        ended_alone = False
        deadline = time.time() + 240
        while True:
            now = time.time()
            if kill_at is not None and now >= kill_at:
                break
            if now > deadline:
                self.step_errors.append(f'{kind}: no progress in 240 s; last lines {client.seen[-3:]}')
                break
            t, line = client.next((kill_at - now) if kill_at else 1.0)
            if t is None:
                continue
            if line is None:
                ended_alone = True
                break
            if line.startswith('SIGNED-IN'):
                self.signin_seconds.append(t - client.started)
                if kind == 'sync':
                    kill_at = t + self.rng.uniform(0.0, 1.5)
            elif line.startswith('ERROR'):
                self.step_errors.append(f'{kind} (exam {exam}): {line}')
            elif line.startswith('OPENED'):
                if kind == 'typing':
                    kill_at = t + self.rng.uniform(0.2, 8.0)
            elif line.startswith('KEY') and kind == 'autosave':
                # The debounce fires 650 ms after the last key: aim at the save it starts.
                kill_at = t + 0.63 + self.rng.uniform(0.0, 0.06) if line.endswith(' ') and self.rng.random() < 0.5 else None
            elif line.startswith('SUBMITTING'):
                kill_at = t + (self.rng.uniform(0.0, 0.08) if self.rng.random() < 0.6 else self.rng.uniform(0.0, 0.6))
            elif line.startswith('PRESSED') and kind == 'resubmission':
                # Wide enough that most resubmissions also finish, so the soak moves on.
                kill_at = t + self.rng.uniform(0.0, 2.5)
            elif line == 'IDLE' and kill_at is None:
                kill_at = t + self.rng.uniform(0.0, 0.3)
        if ended_alone:
            client.proc.wait()
            killed_at = None
        else:
            killed_at = client.kill()
        client.drain()
        status = client.proc.returncode
        if killed_at is not None and status == -signal.SIGKILL:
            self.kills += 1
            self.kinds[kind] = self.kinds.get(kind, 0) + 1
        elif status != 0 and not any(l.startswith('ERROR') for _, l in client.seen):
            self.fault(episode, f'{kind}: the client ended by itself with status {status}', client)
        faults_before = len(self.faults)
        self.check(episode, client, killed_at, kind)
        if killed_at is not None and len(self.faults) == faults_before:
            self.survived += 1
        return kind

    # ----- checks -----

    def fault(self, episode, what, client=None):
        detail = ''
        if client is not None:
            detail = '\n    last lines: ' + ' | '.join(l for _, l in client.seen[-4:])
            errors = ''.join(client.stderr).strip()
            if errors:
                detail += '\n    stderr: ' + errors[-1500:]
        self.faults.append(f'{episode.home}: {what}{detail}')
        log('FAULT', self.faults[-1])

    def check(self, episode, client, killed_at, kind):
        lines = client.seen
        keys = [(t, l.split(' ', 3)) for t, l in lines if l.startswith('KEY ')]
        for _, (_, _, item, text) in keys:
            episode.typed[int(item)] = unescape(text)
        for _, l in lines:
            if l.startswith('SHOWN '):
                _, item, text = l.split(' ', 2)
                episode.floor[int(item)] = unescape(text)
        if not os.path.exists(episode.db_path):
            return
        db = sqlite3.connect(episode.db_path)
        try:
            integrity = db.execute('PRAGMA integrity_check').fetchone()[0]
            if integrity != 'ok':
                self.fault(episode, f'integrity_check says {integrity}', client)
            tables = {r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
            if 'responses_log' not in tables or 'users' not in tables:
                return
            user = db.execute('SELECT id FROM users WHERE username = ?', (USER,)).fetchone()
            user = user[0] if user else -1
            stored = {r[0]: r[1] for r in db.execute(
                'SELECT exam_item_id, responses FROM responses_log WHERE user_id = ?', (user,))}
            # Answers: what was shown as saved is there; nothing is there that was not typed.
            for item, shown in episode.floor.items():
                text = stored.get(item) or ''
                if not text.startswith(shown):
                    self.answers_lost += 1
                    self.fault(episode, f'{kind}: item {item} was shown saved as {shown!r}, the database holds {text!r}', client)
            for item, text in stored.items():
                typed = episode.typed.get(item, '')
                if text and not typed.startswith(text):
                    self.fault(episode, f'{kind}: item {item} holds {text!r}, typed was {typed!r}', client)
            # The typing lost by this kill: from the first key the database lacks to the kill.
            if killed_at is not None and keys:
                item = int(keys[-1][1][2])
                have = len(stored.get(item) or '')
                lost = [t for t, (_, _, i, text) in keys if int(i) == item and len(unescape(text)) > have]
                if lost:
                    self.lost_ms = max(self.lost_ms, int((killed_at - lost[0]) * 1000))
                    self.lost_chars = max(self.lost_chars, len(episode.typed[item]) - have)
            # The next run's field starts from what the database holds.
            on_screen = dict(episode.typed)
            for item in set(episode.typed) | set(stored):
                episode.typed[item] = stored.get(item) or ''

            received = {e['body'] for e in self.server_log() if e.get('status') == 200}
            rows = {r[0]: r[1:] for r in db.execute(
                'SELECT id, payload_json, submitted_at, exam_id FROM submission_outbox WHERE user_id = ?', (user,))}
            for oid, payload in episode.outbox.items():
                if oid not in rows:
                    self.fault(episode, f'{kind}: outbox row {oid} is gone', client)
                elif rows[oid][0] != payload:
                    self.fault(episode, f'{kind}: outbox row {oid} changed its payload', client)
            episode.outbox.update({oid: r[0] for oid, r in rows.items()})
            for classlist, exam, _ in EXAMS:
                attempt = db.execute(
                    'SELECT exam_status_id, transmission_status_id, last_reopened_at FROM exam_attempts '
                    'WHERE user_id = ? AND classlist_id = ? AND exam_id = ?', (user, classlist, exam)).fetchone()
                if not attempt:
                    continue
                episode.opened[exam] = 2 if attempt[2] else 1
                items = [r[0] for r in db.execute('SELECT exam_item_id FROM exam_attempt_items WHERE user_id = ? AND '
                                                  'classlist_id = ? AND exam_id = ?', (user, classlist, exam))]
                queued = {oid: r for oid, r in rows.items() if r[2] == exam}
                closed, transmitted = int(attempt[0]) == 1, int(attempt[1]) == 1
                if closed and not queued:
                    self.fault(episode, f'{kind}: exam {exam} is closed but nothing is queued', client)
                if queued and not closed:
                    self.fault(episode, f'{kind}: exam {exam} is queued but its attempt is open', client)
                if closed and queued:
                    sent = {e['exam_item_id']: e['responses'] for e in json.loads(queued[max(queued)][0])}
                    for item in items:
                        if sent.get(item) != stored.get(item):
                            self.fault(episode, f'{kind}: item {item} queued as {sent.get(item)!r}, stored {stored.get(item)!r}', client)
                    if not episode.closed.get(exam):
                        # What the student had on screen is what was finalised.
                        for item in items:
                            if (stored.get(item) or '') != on_screen.get(item, stored.get(item) or ''):
                                self.fault(episode, f'{kind}: item {item} finalised as {stored.get(item)!r}, '
                                                    f'on screen {on_screen.get(item)!r}', client)
                if transmitted:
                    accepted = [r for r in queued.values() if r[1]]
                    if not accepted:
                        self.fault(episode, f'{kind}: exam {exam} is transmitted, no outbox row is marked sent', client)
                    for payload, *_ in accepted:
                        if payload not in received:
                            self.fault(episode, f'{kind}: exam {exam} is marked transmitted, the server never received it', client)
                episode.closed[exam], episode.transmitted[exam] = closed, transmitted
            if any(l == 'RESULT Submitted' for _, l in lines):
                _, exam, _ = EXAMS[episode.exam]
                if not episode.transmitted.get(exam):
                    self.fault(episode, f'{kind}: "Submitted" was shown, exam {exam} is not transmitted', client)
        finally:
            db.close()

    # ----- the soak -----

    def kill_soak(self):
        number = 0
        began = time.time()
        while self.kills < self.args.kills:
            number += 1
            episode = Episode(self.work, number)
            while self.kills < self.args.kills and episode.current():
                self.run(episode)
            log(f'  {self.kills} kills, {len(self.faults)} faults, longest typing lost {self.lost_ms} ms, '
                f'{int(time.time() - began)} s')
            if not self.faults:
                shutil.rmtree(episode.home, ignore_errors=True)

    def start_soak(self):
        """Repeated starts on X11 to the first drawn frame, each with a fresh home."""
        env = dict(os.environ)
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        env['DISPLAY'] = ':' + xvfb.stdout.readline().strip()
        wm = subprocess.Popen(['openbox', '--sm-disable'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.start_loop(env)
        finally:
            wm.terminate()
            xvfb.terminate()

    def start_loop(self, env):
        time.sleep(1)
        # As the start-up benchmark runs it: no school server answers, so the start-up
        # synchronisation fails at once and the database is being read as the first frame shows.
        start_bin = os.path.join(self.work, 'start-bin')
        shutil.copytree(self.bin, start_bin)
        with open(os.path.join(start_bin, 'assets/.env.prod'), 'w') as f:
            f.write('APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=http://127.0.0.1:9\n')
        program = shutil.copy(os.path.join(self.build, 'src/veltra-exam'), start_bin)
        env.update(QT_QPA_PLATFORM='xcb', VELTRA_EXIT_ON_FIRST_FRAME='1',
                   LD_LIBRARY_PATH=os.path.join(self.build, 'src'))
        env.setdefault('ASAN_OPTIONS', 'detect_leaks=0')
        env.pop('XDG_DATA_HOME', None)
        for n in range(self.args.starts):
            home = os.path.join(self.work, f'start{n}')
            os.makedirs(home)
            env['HOME'] = home
            proc = subprocess.run([program], cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True, preexec_fn=lambda: resource.setrlimit(
                                      resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY)),
                                  timeout=120)
            self.starts += 1
            if proc.returncode != 0:
                cores = [f for f in os.listdir(home) if f.startswith('core')]
                trace = ''
                if cores:
                    trace = subprocess.run(['gdb', '-batch', '-ex', 'thread apply all bt', program, os.path.join(home, cores[0])],
                                           capture_output=True, text=True).stdout
                self.crashes.append(f'start {n}: status {proc.returncode}\n{proc.stderr[-3000:]}\n{trace}')
                log('CRASH', self.crashes[-1])
            else:
                shutil.rmtree(home, ignore_errors=True)
            if (n + 1) % 50 == 0:
                log(f'  {n + 1} starts, {len(self.crashes)} crashes')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build_dir')
    parser.add_argument('--kills', type=int, default=200)
    parser.add_argument('--starts', type=int, default=300)
    parser.add_argument('--seed', type=int, default=None)
    parser.add_argument('--platform', default='offscreen', help='QT_QPA_PLATFORM of the killed client')
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.randrange(1 << 30)
    if not os.environ.get('DBUS_SESSION_BUS_ADDRESS'):
        os.execvp('dbus-run-session', ['dbus-run-session', '--', sys.executable] + sys.argv)
    soak = Soak(args)
    log(f'seed {args.seed}, work directory {soak.work}')
    began = time.time()
    soak.start_server()
    soak.install_client()
    # Ctrl+C (or SIGTERM) ends the soak early with the figures so far.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        if args.kills:
            soak.kill_soak()
        if args.starts:
            soak.start_soak()
    except KeyboardInterrupt:
        log('interrupted')
        if getattr(soak, 'client', None) and soak.client.proc.poll() is None:
            soak.client.kill()
    soak.server.terminate()
    soak.server.wait()
    log(f'\nkills: {soak.survived} survived of {soak.kills} made '
        f'({", ".join(f"{k} {v}" for k, v in sorted(soak.kinds.items()))})')
    log(f'faults: {len(soak.faults)}; answers shown as saved and lost: {soak.answers_lost}')
    log(f'longest span of typing lost: {soak.lost_ms} ms ({soak.lost_chars} characters)')
    if soak.step_errors:
        log(f'runs that did not get as far as planned: {len(soak.step_errors)}')
        for e in soak.step_errors[:10]:
            log('   ', e)
    log(f'starts: {soak.starts}, crashes: {len(soak.crashes)}')
    log(f'time: {int(time.time() - began)} s')
    if not soak.faults and not soak.crashes:
        shutil.rmtree(soak.work, ignore_errors=True)
    return 1 if soak.faults or soak.crashes else 0


if __name__ == '__main__':
    sys.exit(main())
