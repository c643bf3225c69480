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
# What the library gives in place of a saved password, which it never hands out.
SAVED_PASSWORD_HANDLE = '*' * 16
# The result file's scrambling, as the host undoes it: a key stream of a 32-bit LCG
# XORed over the value's bytes in the ANSI code page.
SCRAMBLE_SEED, SCRAMBLE_MULTIPLIER = 0x5241565A, 134775813


def line(key, value):
    """One result line whose value needs no escapes."""
    return f'{key}={value}\r\n'.encode('utf-8')


def unscramble(value, encoding='cp1252'):
    """A scrambled result value (its text as the result file holds it) as the host reads
    it: the value's bytes in the code page, unscrambled, as text."""
    scrambled = bytearray()
    for character in value:
        try:
            scrambled += character.encode('cp1252')
        except UnicodeEncodeError:  # the five bytes Windows-1252 leaves undefined
            scrambled.append(ord(character))
    state = SCRAMBLE_SEED
    for index, byte in enumerate(scrambled):
        state = (state * SCRAMBLE_MULTIPLIER + 1) & 0xFFFFFFFF
        scrambled[index] = byte ^ (((128 * state) >> 32) | 0x80)
    return scrambled.decode(encoding)


def result_values(result):
    """The key=value lines of a result file's bytes, as a dictionary of texts."""
    return dict(entry.split('=', 1) for entry in result.decode('utf-8').split('\r\n') if entry)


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
