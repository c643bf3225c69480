"""What the NetworkManager library's test programs share: a folder laid out as a host
installs the program (with the NetworkManager library beside it), running a command
there, the result lines it should write, and the stand-in as the oracle of scrambled
answers."""

import os
import shutil
import subprocess
import tempfile

# A command that takes longer than this has hung (a dial here takes well under a second).
COMMAND_TIMEOUT = 30


def line(key, value):
    """One result line whose value needs no escapes."""
    return f'{key}={value}\r\n'.encode('utf-8')


class ProgramFolder:
    """raviriz32, the host's krvmain.exe and a Remote Access library in a folder."""

    def __init__(self, build, parent, library):
        self.folder = tempfile.mkdtemp(dir=parent)
        shutil.copy(os.path.join(build, 'app', 'raviriz32'), self.folder)
        shutil.copy(library, os.path.join(self.folder, 'librasapi32.so'))
        open(os.path.join(self.folder, 'krvmain.exe'), 'wb').close()
        self.result = os.path.join(self.folder, 'result.ini')

    def run(self, *args, env=None):
        """Runs one command; the result file's bytes, or None when none was written."""
        if os.path.exists(self.result):
            os.remove(self.result)
        completed = subprocess.run(['./raviriz32', *args, '/INIFILE', 'result.ini'],
                                   cwd=self.folder, env=env, timeout=COMMAND_TIMEOUT,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        assert completed.returncode == 0, completed.stdout
        if not os.path.exists(self.result):
            return None
        with open(self.result, 'rb') as result:
            return result.read()


def nm_library(build):
    return os.path.join(build, 'nmras', 'lib', 'librasapi32.so')


def standin_answer(build, parent, phone_book, *args, env=None):
    """What the program answers with the stand-in library over the given phone book
    (UTF-8 text), in the given environment: the answer the same entries must give through
    NetworkManager."""
    folder = ProgramFolder(build, parent, os.path.join(build, 'standin', 'rasapi32',
                                                       'librasapi32.so'))
    try:
        with open(os.path.join(folder.folder, 'rasphone.pbk'), 'w', encoding='utf-8') as book:
            book.write(phone_book)
        return folder.run(*args, env=env)
    finally:
        shutil.rmtree(folder.folder)
