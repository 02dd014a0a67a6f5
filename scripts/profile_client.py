#!/usr/bin/env python3
"""Runs the client of a source tree's Release build (build/bench, as scripts/bench.sh
builds it) in the situation a benchmark measures and runs a command on it there, for
profiles that do not depend on the machine's load (callgrind's instruction counts,
perf's relative shares, the kernel's per-thread run times). The tree may be any
checkout, an older one too: only its build and its demo-tree script are used.

  profile_client.py idle TREE [--peers N] [--display :N] [--every-window]
                              [--wrap 'valgrind --tool=callgrind --instr-atstart=no ...'] COMMAND
      the client logged in to the stand-ins' node as bench_idle has it (headless unless
      --display names an X screen, N silent callers on its listening port); COMMAND
      runs once the client is settled, then the client quits in order.
  profile_client.py traffic TREE COMMAND
      bench_traffic of the tree; COMMAND runs 4 s into its quiet case and again 4 s
      into its case at the records' rate limit.

In COMMAND, {pid} is the client's process id and {phase} the case ("idle", "quiet",
"rate"). For example:

  profile_client.py idle TREE --wrap 'valgrind --tool=callgrind --instr-atstart=no
      --callgrind-out-file=cg.out' 'callgrind_control -i on {pid}; sleep 20;
      callgrind_control -d {pid}'
  profile_client.py traffic TREE 'perf record -F 5000 -e cpu-clock -g -o {phase}.data
      -p {pid} -- sleep 5'
"""
import argparse
import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time

INI = (b"[NETWORK.0]\r\nWebsite=localhost\r\nPagePath=/h.php\r\nPilotID=demo\r\nPilotPW=demo\r\n"
       b"[FLIGHT PLAN]\r\nCallSign=DEMO01\r\n[TRUSTED]\r\nIP0=127.0.0.1\r\n")
STEP_SECONDS = 600  # generous: a client under valgrind starts slowly


def run_command(command, pid, phase):
    subprocess.run(command.replace('{pid}', str(pid)).replace('{phase}', phase), shell=True)


class Client:
    """The client in a demo tree of its own against tk_standins, logged in."""

    def __init__(self, tree, display, wrap):
        self.build = os.path.join(tree, 'build/bench')
        self.root = tempfile.mkdtemp(prefix='tk_profile_')
        self.display = display
        self.socket = os.path.join(self.root, 'automation.sock')
        program = subprocess.check_output(
            ['bash', os.path.join(tree, 'scripts/make_demo_tree.sh'), os.path.join(self.root, 'xplane')]).decode().strip()
        with open(os.path.join(program, 'Tavelkor.ini'), 'wb') as ini:
            ini.write(INI)
        ports_file = os.path.join(self.root, 'standins.ports')
        self.standins = subprocess.Popen([os.path.join(self.build, 'tk_standins'), '--ports-file', ports_file],
                                         cwd=self.root, stdout=open(os.path.join(self.root, 'standins.log'), 'w'),
                                         stderr=subprocess.STDOUT, start_new_session=True)
        ports = self._wait_for_ports(ports_file)
        with socket.socket() as free:
            free.bind(('127.0.0.1', 0))
            self.listen_port = free.getsockname()[1]
        env = dict(os.environ, TK_AUTOMATION=self.socket,
                   TK_PORTMAP=f"80={ports['web']},55007={ports['plugin']},55009={self.listen_port}")
        if display:
            env.update(DISPLAY=display, TK_HEADLESS='0', WAYLAND_DISPLAY='')
        else:
            env['TK_HEADLESS'] = '1'
        self.client = subprocess.Popen(shlex.split(wrap) + [os.path.join(self.build, 'tavelkor')], cwd=program, env=env,
                                       stdout=open(os.path.join(self.root, 'client.log'), 'w'),
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.callers = []

    @staticmethod
    def _wait_for_ports(path):
        for _ in range(200):
            if os.path.exists(path):
                fields = dict(item.split('=') for item in open(path).read().split())
                if 'plugin' in fields:
                    return fields
            time.sleep(0.1)
        sys.exit('tk_standins wrote no ports')

    def ask(self, *requests, wait_ms=60000):
        return subprocess.run([os.path.join(self.build, 'tk_auto'), self.socket, '--wait-ms', str(wait_ms), *requests],
                              capture_output=True, text=True).stdout

    def wait_for(self, text):
        end = time.time() + STEP_SECONDS
        while time.time() < end:
            if text in self.ask('dump', wait_ms=5000):
                return True
            time.sleep(0.5)
        return False

    def log_in(self):
        # As the demo: server 1 and Connect once the plug-in link opened the session.
        if not self.wait_for('Connecting to XPlane ...Ok'):
            sys.exit('no session; see ' + self.root)
        self.ask('command 7055 33000', 'click 7055 7212')
        if self.display:
            self._answer_welcome_box()
        if not self.wait_for('image 7096'):
            sys.exit('no login; see ' + self.root)

    def _answer_welcome_box(self):
        env = dict(os.environ, DISPLAY=self.display)
        end = time.time() + STEP_SECONDS
        while time.time() < end:
            found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Information on ORVENA$'],
                                   env=env, capture_output=True, text=True).stdout.split()
            if found:
                subprocess.run(['xdotool', 'windowfocus', '--sync', found[0], 'key', '--clearmodifiers', 'Return'],
                               env=env)
                return
            time.sleep(0.5)

    def show_every_window(self):
        # The type chooser closed as a pilot does; then chat, dashboard, controller list, locate.
        if 'window 7033 visible=1' in self.ask('dump'):
            self.ask('command 7033 2')
        for button in ('7201', '7202', '7211', '7219'):
            time.sleep(1)
            self.ask('command 7055 ' + button)

    def call(self, count):
        for _ in range(count):
            self.callers.append(socket.create_connection(('127.0.0.1', self.listen_port)))

    def quit(self):
        for caller in self.callers:
            caller.close()
        self.ask('quit', wait_ms=5000)
        try:
            self.client.wait(120)
        except subprocess.TimeoutExpired:
            self.client.kill()
        self.standins.terminate()
        self.standins.wait()


def idle(args):
    client = Client(args.tree, args.display, args.wrap)
    try:
        client.log_in()
        if args.every_window:
            client.show_every_window()
        client.call(args.peers)
        # The settling time of bench_idle; refused callers are closed within 3 s.
        time.sleep(5 if args.peers else 3)
        run_command(args.command, client.client.pid, 'idle')
    finally:
        client.quit()
        shutil.rmtree(client.root, ignore_errors=True)


def traffic(args):
    bench = subprocess.Popen([os.path.join(args.tree, 'build/bench/bench/bench_traffic')], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
    pid = None
    for _ in range(600):
        found = subprocess.run(['pgrep', '-P', str(bench.pid), '-x', 'tavelkor'], capture_output=True,
                               text=True).stdout.split()
        if found:
            pid = found[0]
            break
        time.sleep(0.1)
    if pid is None:
        bench.kill()
        sys.exit('bench_traffic started no client')
    # Each case's result line comes once it ended: the next case starts then.
    for line in bench.stdout:
        sys.stdout.write(line)
        if 'traffic/relay' in line:
            time.sleep(4)
            run_command(args.command, pid, 'quiet')
        elif 'traffic/49_quiet' in line:
            time.sleep(4)
            run_command(args.command, pid, 'rate')
    bench.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    cases = parser.add_subparsers(dest='case', required=True)
    one = cases.add_parser('idle')
    one.add_argument('tree')
    one.add_argument('--peers', type=int, default=0)
    one.add_argument('--display', default='')
    one.add_argument('--every-window', action='store_true')
    one.add_argument('--wrap', default='')
    one.add_argument('command')
    one.set_defaults(run=idle)
    many = cases.add_parser('traffic')
    many.add_argument('tree')
    many.add_argument('command')
    many.set_defaults(run=traffic)
    args = parser.parse_args()
    args.tree = os.path.abspath(args.tree)
    args.run(args)


if __name__ == '__main__':
    main()
