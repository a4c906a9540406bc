import { useRef, useState, type FormEvent } from 'react';
import type { SignInResult } from '../page/accountFlow';
import { Alert } from '../widgets/Alert';
import { Button } from '../widgets/Button';
import { Field } from '../widgets/Field';
import { Input } from '../widgets/Input';
import { Stack } from '../widgets/Stack';
import { useDialogFocus } from './useDialogFocus';

export interface LoginDialogProps {
  open: boolean;
  closable: boolean;
  title: string;
  copy: string;
  onClose: () => void;
  onRegisterAction: () => void;
  onPasswordLogin: (username: string, password: string) => Promise<SignInResult>;
}

export function LoginDialog(props: LoginDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [signingIn, setSigningIn] = useState(false);
  const [error, setError] = useState('');
  const onKeyDown = useDialogFocus(props.open, box, '#login-username');
  if (!props.open) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSigningIn(true);
    setError('');
    const result = await props.onPasswordLogin(username, password);
    setSigningIn(false);
    if (result.ok) {
      setUsername('');
      setPassword('');
      props.onClose();
    } else {
      setError(result.message || 'Login failed');
    }
  };

  return (
    <div className="login-modal-backdrop" role="presentation" onClick={() => props.closable && props.onClose()}>
      <div
        ref={box}
        className="login-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="login-modal-title"
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={onKeyDown}
      >
        <div className="login-modal-top">
          <p className="login-modal-kicker">Account access</p>
          {props.closable ? (
            <Button variant="card" compact className="modal-close" ariaLabel="Close login modal" onClick={props.onClose}>
              X
            </Button>
          ) : null}
        </div>
        <form className="login-form" id="login-modal-form" onSubmit={(event) => void submit(event)}>
          <h2 className="login-heading" id="login-modal-title">
            {props.title}
          </h2>
          <p className="modal-copy">{props.copy}</p>
          <Stack gap="0.875rem">
            <Field label="Username" for="login-username" class="input-group">
              <Input id="login-username" name="username" autocomplete="username" value={username} onValueChange={setUsername} />
            </Field>
            <Field label="Password" for="login-password" class="input-group">
              <Input
                id="login-password"
                name="password"
                type="password"
                autocomplete="current-password"
                value={password}
                onValueChange={setPassword}
              />
            </Field>
          </Stack>
          {error ? (
            <div className="modal-error">
              <Alert tone="danger" message={error} />
            </div>
          ) : null}
          <div className="modal-actions">
            <Button className="modal-primary" onClick={props.onRegisterAction}>
              Create Account
            </Button>
            <Button className="modal-primary" type="submit" disabled={signingIn}>
              {signingIn ? 'Signing in...' : 'Login'}
            </Button>
          </div>
        </form>
      </div>
    </div>
  );
}
